// TriangleMesh against a real 3.3 core context: the buffers and vertex array
// it makes from tests/expected/'s corners and indices, one indexed draw, and
// its release.
#include "expected.h"
#include "render/triangle_mesh.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

// Suits only state that is a single integer, since glGetIntegerv writes through a pointer to one
// value. Object names come back signed, so callers cast them to GLuint before comparing.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Reads a buffer back from GL and checks its usage hint on the way. It leaves the buffer bound to
// `target`; for GL_ELEMENT_ARRAY_BUFFER that changes the bound vertex array, so the binding must
// be checked before this is called.
template <typename T>
std::vector<T> bufferContents(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    std::vector<T> values(static_cast<size_t>(size) / sizeof(T));
    glGetBufferSubData(target, 0, size, values.data());
    GLint usage = 0;
    glGetBufferParameteriv(target, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW);
    EXPECT_EQ(static_cast<size_t>(size), values.size() * sizeof(T));
    return values;
}

// Makes a new mesh for each test and leaves no vertex array or array buffer bound for the next
// one.
class TriangleMeshTest : public testing::Test {
protected:
    void SetUp() override { mesh_ = TriangleMesh::create(); }
    void TearDown() override
    {
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // ReleaseDeletesEveryObject releases the mesh itself, so this is skipped once vao is 0.
        if (mesh_.vao != 0)
            mesh_.release();
    }
    TriangleMesh mesh_;
};

TEST_F(TriangleMeshTest, CreateLeavesNothingBound)
{
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
    // The error flag stays set until it is read, so an error raised inside create() still shows
    // here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A generated name counts as an object only once it has been bound, so these checks ask for more
// than glGen calls. Only the buffers are compared with each other, as vertex arrays have names of
// their own that may equal a buffer's.
TEST_F(TriangleMeshTest, NamesFourDistinctObjects)
{
    EXPECT_TRUE(glIsVertexArray(mesh_.vao));
    EXPECT_TRUE(glIsBuffer(mesh_.positionBuffer));
    EXPECT_TRUE(glIsBuffer(mesh_.colorBuffer));
    EXPECT_TRUE(glIsBuffer(mesh_.indexBuffer));
    EXPECT_NE(mesh_.positionBuffer, mesh_.colorBuffer);
    EXPECT_NE(mesh_.colorBuffer, mesh_.indexBuffer);
    EXPECT_NE(mesh_.positionBuffer, mesh_.indexBuffer);
}

struct AttributeCase {
    GLuint location;
    // A pointer to member, so that one loop can reach either buffer of the mesh through
    // `mesh_.*buffer`.
    GLuint TriangleMesh::*buffer;
    std::vector<float> values;
};

TEST_F(TriangleMeshTest, EachAttributeReadsItsOwnTightlyPackedBuffer)
{
    AttributeCase attributes[] = {{0, &TriangleMesh::positionBuffer, {}},
                                  {1, &TriangleMesh::colorBuffer, {}}};
    // Splits each corner into the two separate buffers' order: x, y, z for location 0 and r, g, b
    // for location 1.
    for (const auto& corner : expected::corners) {
        attributes[0].values.insert(attributes[0].values.end(), {corner.x, corner.y, corner.z});
        attributes[1].values.insert(attributes[1].values.end(), {corner.r, corner.g, corner.b});
    }
    // Attribute state belongs to the vertex array, so the queries below answer for the mesh only
    // while it is bound.
    glBindVertexArray(mesh_.vao);
    for (const auto& attribute : attributes) {
        SCOPED_TRACE("location " + std::to_string(attribute.location));
        auto query = [&](GLenum name) {
            GLint value = 0;
            glGetVertexAttribiv(attribute.location, name, &value);
            return value;
        };
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
        EXPECT_EQ(static_cast<GLuint>(query(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)),
                  mesh_.*attribute.buffer);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_FLOAT);
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), GL_FALSE);
        // Three floats of 4 bytes. A stride of 0 draws the same but is reported as 0, so it would
        // fail here.
        EXPECT_EQ(query(GL_VERTEX_ATTRIB_ARRAY_STRIDE), 12);
        // Starts as a non-null value, so the nullptr below must have come from the query.
        void* offset = reinterpret_cast<void*>(1);
        glGetVertexAttribPointerv(attribute.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        EXPECT_EQ(offset, nullptr);
        // Rebinding GL_ARRAY_BUFFER here does not disturb the attributes, which recorded their
        // buffers when they were set up.
        EXPECT_EQ(bufferContents<float>(GL_ARRAY_BUFFER, mesh_.*attribute.buffer),
                  attribute.values);
    }
    // Starts at 1 so that GL_FALSE must come from the query: no third attribute may be enabled.
    GLint enabled = 1;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
}

TEST_F(TriangleMeshTest, VertexArrayHoldsTheIndexBuffer)
{
    glBindVertexArray(mesh_.vao);
    // Checked first, because bufferContents binds the index buffer itself and would hide a missing
    // binding.
    EXPECT_EQ(static_cast<GLuint>(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)), mesh_.indexBuffer);
    EXPECT_EQ(bufferContents<GLuint>(GL_ELEMENT_ARRAY_BUFFER, mesh_.indexBuffer),
              (std::vector<GLuint>(std::begin(expected::indices), std::end(expected::indices))));
    glBindVertexArray(0);
    // The index binding is part of the vertex array, so it goes when that is unbound.
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

TEST_F(TriangleMeshTest, DrawLeavesItsVertexArrayBound)
{
    GLuint otherVao = 0;
    glGenVertexArrays(1, &otherVao);
    // With a different vertex array bound, the check passes only if draw() binds its own.
    glBindVertexArray(otherVao);
    mesh_.draw();
    EXPECT_EQ(static_cast<GLuint>(integer(GL_VERTEX_ARRAY_BINDING)), mesh_.vao);
    glDeleteVertexArrays(1, &otherVao);
}

TEST_F(TriangleMeshTest, ReleaseDeletesEveryObject)
{
    // Copies the names first, so the checks still have them if release() clears the mesh's fields.
    TriangleMesh released = mesh_;
    mesh_.release();
    EXPECT_FALSE(glIsVertexArray(released.vao));
    EXPECT_FALSE(glIsBuffer(released.positionBuffer));
    EXPECT_FALSE(glIsBuffer(released.colorBuffer));
    EXPECT_FALSE(glIsBuffer(released.indexBuffer));
}

} // namespace
