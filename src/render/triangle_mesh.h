#pragma once

#include <glad/glad.h>

// The one triangle: positions and colors in two separate vertex buffers,
// three indices in an element buffer, all described by one vertex array.
struct TriangleMesh {
    GLuint vao = 0;
    GLuint positionBuffer = 0;
    GLuint colorBuffer = 0;
    GLuint indexBuffer = 0;

    // Uploads the triangle; leaves no vertex array and no array buffer bound.
    static TriangleMesh create();

    // Draws with whatever program is current.
    void draw() const;

    void release();
};
