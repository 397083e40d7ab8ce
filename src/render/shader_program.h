#pragma once

#include <glad/glad.h>

#include <string>

// A GL program linked from a vertex and a fragment GLSL file. Building never
// fails outright: problems are printed and `id` still names a program object,
// which lives until the context is destroyed. Copying copies the name only.
struct ShaderProgram {
    GLuint id = 0;

    ShaderProgram(const char* vertexPath, const char* fragmentPath);

    void use() const;
};

// Prints the info log of `object` if it failed to build: the link log of a
// program when `kind` is "PROGRAM", otherwise the compile log of a shader.
void reportBuildErrors(GLuint object, std::string kind);
