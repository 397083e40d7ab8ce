/* The control for a run of the program on the same machine: a bare GLFW
   window asked for what the program asks for (OpenGL 3.3, core profile, and
   nothing more). Prints the OpenGL version and ends with 0 when it gets that
   context; says so and ends with 1 when it does not, as on a Mac without a
   GPU. */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stdio.h>

#define GL_VERSION 0x1F02
typedef const unsigned char* (*GetString)(unsigned int name);

int main(void)
{
    if (!glfwInit()) {
        puts("no context: GLFW could not start");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "OpenGL 3.3 core probe", NULL, NULL);
    if (!window) {
        puts("no context: no window with an OpenGL 3.3 core context");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    GetString getString = (GetString)glfwGetProcAddress("glGetString");
    const unsigned char* version = getString ? getString(GL_VERSION) : NULL;
    printf("context: %s\n", version ? (const char*)version : "(no version string)");
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
