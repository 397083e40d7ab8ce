// The least program that does the same GL work as Brimvale_Shaders: the same
// shader files read with stdio, the same three buffers and vertex array, one
// indexed draw a frame, and nothing printed.
#include "floor_window.h"

#include <algorithm>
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

    GLuint vertexShader = compileStage(GL_VERTEX_SHADER, shaderFiles::vertex.c_str());
    GLuint fragmentShader = compileStage(GL_FRAGMENT_SHADER, shaderFiles::fragment.c_str());
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);

    // the program's triangle, as the tests expect it
    constexpr int cornerCount = sizeof expected::corners / sizeof expected::corners[0];
    GLfloat positions[3 * cornerCount];
    GLfloat colors[3 * cornerCount];
    for (int i = 0; i < cornerCount; ++i) {
        const expected::Corner& c = expected::corners[i];
        const GLfloat position[] = {c.x, c.y, c.z};
        const GLfloat color[] = {c.r, c.g, c.b};
        std::copy(position, position + 3, positions + 3 * i);
        std::copy(color, color + 3, colors + 3 * i);
    }
    const auto& indices = expected::indices;
    constexpr GLsizei indexCount = sizeof indices / sizeof indices[0];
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
    const float* background = expected::clearColor;
    glClearColor(background[0], background[1], background[2], background[3]);
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(3, buffers);
    glfwTerminate();
    return 0;
}
