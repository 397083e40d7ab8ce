#include "render/triangle_mesh.h"

#include <cstddef>

namespace {

constexpr GLint componentsPerVertex = 3;
constexpr GLsizei vertexStride = componentsPerVertex * sizeof(GLfloat);
// the index array's size, which the draw needs long after the array is gone
constexpr GLsizei indexCount = 3;

template <std::size_t valueCount>
void uploadAttribute(GLuint location, GLuint buffer, const GLfloat (&values)[valueCount])
{
    static_assert(valueCount % componentsPerVertex == 0, "whole vertices only");
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof values, values, GL_STATIC_DRAW);
    glVertexAttribPointer(location, componentsPerVertex, GL_FLOAT, GL_FALSE, vertexStride, nullptr);
    glEnableVertexAttribArray(location);
}

} // namespace

TriangleMesh TriangleMesh::create()
{
    // normalized device coordinates: bottom right, bottom left, top center
    // clang-format off
    const GLfloat positions[] = {
        0.5f, -0.5f, 0.0f,
        -0.5f, -0.5f, 0.0f,
        0.0f, 0.5f, 0.0f,
    };
    const GLfloat colors[] = {
        1.0f, 0.0f, 0.0f,
        0.0f, 1.0f, 0.0f,
        0.0f, 0.0f, 1.0f,
    };
    // clang-format on
    const GLuint indices[indexCount] = {0, 1, 2};

    TriangleMesh mesh;
    glGenVertexArrays(1, &mesh.vao);
    glGenBuffers(1, &mesh.positionBuffer);
    glGenBuffers(1, &mesh.colorBuffer);
    glGenBuffers(1, &mesh.indexBuffer);

    glBindVertexArray(mesh.vao);
    uploadAttribute(0, mesh.positionBuffer, positions);
    uploadAttribute(1, mesh.colorBuffer, colors);
    // recorded in the vertex array, so it must stay bound while that is bound
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);

    // each attribute already holds its buffer
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    return mesh;
}

void TriangleMesh::draw() const
{
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
}

void TriangleMesh::release()
{
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &positionBuffer);
    glDeleteBuffers(1, &colorBuffer);
    glDeleteBuffers(1, &indexBuffer);
    *this = TriangleMesh{};
}
