/* Preloaded in front of GLFW: every window, init and string hint the
   program sets, and any swap interval, is appended as a line to the file
   HINT_RECORD_FILE, then handed on to GLFW itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* "call 0xHINT VALUE", or "call VALUE" when there is no hint */
static void record(const char* call, int hint, int value)
{
    const char* path = getenv("HINT_RECORD_FILE");
    FILE* file = path ? fopen(path, "a") : NULL;
    if (file == NULL)
        return;
    if (hint < 0)
        fprintf(file, "%s %d\n", call, value);
    else
        fprintf(file, "%s 0x%x %d\n", call, hint, value);
    fclose(file);
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

void glfwWindowHint(int hint, int value)
{
    record("glfwWindowHint", hint, value);
    NEXT("glfwWindowHint", void (*)(int, int))(hint, value);
}

void glfwInitHint(int hint, int value)
{
    record("glfwInitHint", hint, value);
    NEXT("glfwInitHint", void (*)(int, int))(hint, value);
}

void glfwWindowHintString(int hint, const char* value)
{
    record("glfwWindowHintString", hint, 0);
    NEXT("glfwWindowHintString", void (*)(int, const char*))(hint, value);
}

void glfwSwapInterval(int interval)
{
    record("glfwSwapInterval", -1, interval);
    NEXT("glfwSwapInterval", void (*)(int))(interval);
}
