/*
 * Compares what printGlVersion writes to stdout with the expected line, first with glad's global
 * glGetString pointer swapped for a stub, then with the real one. The last test needs a current
 * context and glad already loaded.
 */
#include "gl_version.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

namespace {

const GLubyte* versionString(GLenum name)
{
    return name == GL_VERSION ? reinterpret_cast<const GLubyte*>("3.3 Stand-in 1.0") : nullptr;
}

const GLubyte* noString(GLenum)
{
    return nullptr;
}

// Swaps the loader's glGetString for a stand-in while in scope.
class GetStringStandIn {
public:
    explicit GetStringStandIn(PFNGLGETSTRINGPROC standIn) : real_(glad_glGetString)
    {
        glad_glGetString = standIn;
    }
    // Restoring the pointer here keeps the stub from leaking into later tests, even when an
    // expectation fails.
    ~GetStringStandIn() { glad_glGetString = real_; }

private:
    PFNGLGETSTRINGPROC real_;
};

std::string printedVersion()
{
    testing::internal::CaptureStdout();
    printGlVersion();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(PrintGlVersion, PrintsTheDriversStringAsOneLine)
{
    GetStringStandIn standIn(versionString);
    EXPECT_EQ(printedVersion(), "3.3 Stand-in 1.0\n");
}

TEST(PrintGlVersion, SurvivesANullString)
{
    GetStringStandIn standIn(noString);
    EXPECT_EQ(printedVersion(), "OpenGL version unavailable\n");
}

TEST(PrintGlVersion, PrintsTheRealContextsVersion)
{
    std::string line = printedVersion();
    EXPECT_EQ(line, reinterpret_cast<const char*>(glGetString(GL_VERSION)) + std::string("\n"));
    // Compares three characters as text: "4.6" passes and "3.2" fails.
    EXPECT_GE(line.compare(0, 3, "3.3"), 0) << line;
}

} // namespace
