// Test entry for code that needs a GLFW window: a private Xvfb with Mesa
// behind it and one hidden window, made before any test runs. With
// BRIMVALE_TEST_WINDOW_WITHOUT_GL the window has no GL context at all (the
// key handler needs only the window); otherwise its GL 3.3 core context is
// current throughout. A window that cannot be made fails the run, so no
// test can pass, or be skipped, without what it needs.
#include "gl_test_context.h"
#include "xvfb.h"

#include <glad/glad.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

GLFWwindow* window = nullptr;

// The window, or why there is none.
const char* makeWindow()
{
    if (!glfwInit())
        return "glfwInit failed";
#ifdef BRIMVALE_TEST_WINDOW_WITHOUT_GL
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
#else
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
#endif
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(800, 600, "tests", nullptr, nullptr);
    if (window == nullptr)
        return "glfwCreateWindow gave no window";
#ifndef BRIMVALE_TEST_WINDOW_WITHOUT_GL
    glfwMakeContextCurrent(window);
    if (!gladLoadGLLoader(reinterpret_cast<GLADloadproc>(glfwGetProcAddress)))
        return "the GL loader found no entry points";
#endif
    return nullptr;
}

} // namespace

GLFWwindow* testWindow()
{
    return window;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // listing the tests, as CTest does after every build, needs no window
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    Xvfb server;
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (const char* why = makeWindow()) {
        std::fprintf(stderr, "FAILED: cannot set up the tests' window on a private Xvfb: %s\n",
                     why);
        glfwTerminate();
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    glfwTerminate();
    return status;
}
