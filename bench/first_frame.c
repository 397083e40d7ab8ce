/* Preloaded into everything a measured command starts: the first buffer
   swap of a GLFW program appends the time it returned (CLOCK_REALTIME, in
   seconds) to the file BENCH_FIRST_FRAME_FILE names. It names no symbol of
   GLFW's but through dlsym, so it loads into any other process unseen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void glfwSwapBuffers(void* window)
{
    static void (*realSwap)(void*);
    static int swapped;
    if (realSwap == NULL)
        *(void**)&realSwap = dlsym(RTLD_NEXT, "glfwSwapBuffers");
    realSwap(window);
    const char* path = getenv("BENCH_FIRST_FRAME_FILE");
    if (swapped++ == 0 && path != NULL) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        FILE* file = fopen(path, "a");
        if (file != NULL) {
            fprintf(file, "%lld.%09ld\n", (long long)now.tv_sec, now.tv_nsec);
            fclose(file);
        }
    }
}
