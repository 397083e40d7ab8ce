/* Preloaded into the program by the soak test, in front of GLFW: every
   HEAP_PROBE_EVERY buffer swaps it appends "frames bytes" to the file
   HEAP_PROBE_FILE, the bytes that the C heap holds in use (glibc's
   mallinfo2). A leak of a few bytes a frame shows there, where resident
   memory would hide it in the heap's free space. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct GLFWwindow GLFWwindow;

void glfwSwapBuffers(GLFWwindow* window)
{
    static void (*realSwap)(GLFWwindow*);
    static long every;
    static const char* path;
    static long frames;
    if (realSwap == NULL) {
        /* through an object pointer, as POSIX allows for dlsym's result */
        *(void**)&realSwap = dlsym(RTLD_NEXT, "glfwSwapBuffers");
        const char* value = getenv("HEAP_PROBE_EVERY");
        every = value != NULL ? strtol(value, NULL, 10) : 500;
        path = getenv("HEAP_PROBE_FILE");
    }
    realSwap(window);
    if (path != NULL && every > 0 && ++frames % every == 0) {
        struct mallinfo2 heap = mallinfo2();
        FILE* out = fopen(path, "a");
        if (out != NULL) {
            fprintf(out, "%ld %zu\n", frames, heap.uordblks + heap.hblkhd);
            fclose(out);
        }
    }
}
