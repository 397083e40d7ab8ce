/* Preloaded into a program under measurement: after BENCH_FRAMES buffer
   swaps it asks the window to close, so the program's own loop ends it
   without any switch in the program. */
#define _GNU_SOURCE
#include <GLFW/glfw3.h>

#include <dlfcn.h>
#include <stdlib.h>

void glfwSwapBuffers(GLFWwindow* window)
{
    static void (*realSwap)(GLFWwindow*);
    static long limit = -1;
    static long frames;
    if (realSwap == NULL) {
        // through an object pointer, as POSIX allows for dlsym's result
        *(void**)&realSwap = dlsym(RTLD_NEXT, "glfwSwapBuffers");
        const char* value = getenv("BENCH_FRAMES");
        limit = value != NULL ? strtol(value, NULL, 10) : 1;
    }
    realSwap(window);
    if (++frames >= limit)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}
