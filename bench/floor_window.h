#pragma once

#include <glad/glad.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "expected.h"

#include <cstdio>

// Says on standard error which step failed and why, as GLFW tells it: the
// floors are measured beside a program that prints nothing on failure, and
// a benchmark that fails must say what failed.
inline void reportFloorFailure(const char* step)
{
    const char* description = nullptr;
    glfwGetError(&description);
    std::fprintf(stderr, "%s failed: %s\n", step, description ? description : "no reason given");
}

// The program's window with its hints and loader, current on this thread;
// null, with GLFW shut down again, if any step fails.
inline GLFWwindow* openFloorWindow()
{
    if (!glfwInit()) {
        reportFloorFailure("glfwInit");
        return nullptr;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(expected::width, expected::height,
                                          expected::title.c_str(), nullptr, nullptr);
    if (window == nullptr) {
        reportFloorFailure("glfwCreateWindow");
    } else {
        glfwMakeContextCurrent(window);
        if (gladLoadGLLoader(reinterpret_cast<GLADloadproc>(glfwGetProcAddress)))
            return window;
        std::fprintf(stderr, "gladLoadGLLoader failed\n");
    }
    glfwTerminate();
    return nullptr;
}
