/* Linked into a copy of the program with the linker's --wrap for each of
   these GLFW functions, so that it sees every call whether GLFW is a shared
   library or linked in statically: each call is appended as a line to the
   file HINT_RECORD_FILE, then handed on to GLFW itself. */
#include <stdio.h>
#include <stdlib.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

/* "call 0xHINT VALUE", or "call VALUE" when there is no hint */
static void record(const char* call, int hint, long value)
{
    const char* path = getenv("HINT_RECORD_FILE");
    FILE* file = path ? fopen(path, "a") : NULL;
    if (file == NULL)
        return;
    if (hint < 0)
        fprintf(file, "%s %ld\n", call, value);
    else
        fprintf(file, "%s 0x%x %ld\n", call, hint, value);
    fclose(file);
}

void __real_glfwWindowHint(int hint, int value);
void __real_glfwInitHint(int hint, int value);
void __real_glfwWindowHintString(int hint, const char* value);
void __real_glfwSwapInterval(int interval);
GLFWerrorfun __real_glfwSetErrorCallback(GLFWerrorfun callback);

void __wrap_glfwWindowHint(int hint, int value)
{
    record("glfwWindowHint", hint, value);
    __real_glfwWindowHint(hint, value);
}

void __wrap_glfwInitHint(int hint, int value)
{
    record("glfwInitHint", hint, value);
    __real_glfwInitHint(hint, value);
}

void __wrap_glfwWindowHintString(int hint, const char* value)
{
    record("glfwWindowHintString", hint, 0);
    __real_glfwWindowHintString(hint, value);
}

void __wrap_glfwSwapInterval(int interval)
{
    record("glfwSwapInterval", -1, interval);
    __real_glfwSwapInterval(interval);
}

GLFWerrorfun __wrap_glfwSetErrorCallback(GLFWerrorfun callback)
{
    record("glfwSetErrorCallback", -1, callback != NULL);
    return __real_glfwSetErrorCallback(callback);
}
