// The least program that does the same GL work as Brimvale_Shaders: the same
// shader files read with stdio, the same three buffers and vertex array, one
// indexed draw a frame, and nothing printed.
#include "floor_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// the whole file, NUL-terminated; an empty text if it cannot be read
char* readText(const char* path)
{
    char* text = static_cast<char*>(std::calloc(1, 1));
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return text;
    size_t size = 0;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        char* grown = static_cast<char*>(std::realloc(text, size + got + 1));
        if (grown == nullptr)
            break;
        text = grown;
        std::memcpy(text + size, chunk, got);
        size += got;
        text[size] = '\0';
    }
    std::fclose(file);
    return text;
}

GLuint compileStage(GLenum type, const char* path)
{
    char* text = readText(path);
    GLuint shader = glCreateShader(type);
    const char* source = text;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    std::free(text);
    return shader;
}

void upload(GLuint location, GLuint buffer, const GLfloat* values, GLsizeiptr size)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, size, values, GL_STATIC_DRAW);
    glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(location);
}

} // namespace

int main()
{
    GLFWwindow* window = openFloorWindow();
    if (window == nullptr)
        return -1;

    GLuint vertexShader = compileStage(GL_VERTEX_SHADER, "Brimvale_Shaders_shader.vs");
    GLuint fragmentShader = compileStage(GL_FRAGMENT_SHADER, "Brimvale_Shaders_shader.fs");
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);

    const GLfloat positions[] = {0.5f, -0.5f, 0.0f, -0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
    const GLfloat colors[] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const GLuint indices[] = {0, 1, 2};
    GLuint vao;
    GLuint buffers[3];
    glGenVertexArrays(1, &vao);
    glGenBuffers(3, buffers);
    glBindVertexArray(vao);
    upload(0, buffers[0], positions, sizeof positions);
    upload(1, buffers[1], colors, sizeof colors);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);

    glUseProgram(program);
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, buffers);
    glfwTerminate();
    return 0;
}
