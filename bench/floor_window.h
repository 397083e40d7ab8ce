#pragma once

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// The program's window with its hints and loader, current on this thread;
// null, with GLFW shut down again, if any step fails.
inline GLFWwindow* openFloorWindow()
{
    if (!glfwInit())
        return nullptr;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "Brimvale_Shaders", nullptr, nullptr);
    if (window != nullptr) {
        glfwMakeContextCurrent(window);
        if (gladLoadGL(glfwGetProcAddress))
            return window;
    }
    glfwTerminate();
    return nullptr;
}
