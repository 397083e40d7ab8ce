#include <glad/glad.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <iostream>

#include "keyboard.h"
#include "render/shader_program.h"
#include "render/triangle_mesh.h"
#include "shader_files.h"

int main()
{
    if (!glfwInit())
        return -1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    GLFWwindow* window = glfwCreateWindow(800, 600, "Brimvale_Shaders", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(window);

    if (!gladLoadGLLoader(reinterpret_cast<GLADloadproc>(glfwGetProcAddress))) {
        std::cout << "Failed to initialize GLAD" << std::endl;
        glfwTerminate();
        return -1;
    }
    // never null here: the loader has already failed on a context without one
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    ShaderProgram program(vertexShaderFile, fragmentShaderFile);
    TriangleMesh mesh = TriangleMesh::create();
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glfwSetKeyCallback(window, onKey);

    while (!glfwWindowShouldClose(window)) {
        glPolygonMode(GL_FRONT_AND_BACK, wireframeHeld ? GL_LINE : GL_FILL);
        glClear(GL_COLOR_BUFFER_BIT);
        program.use();
        mesh.draw();
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    // the program object goes with the context
    mesh.release();
    glfwTerminate();
    return 0;
}
