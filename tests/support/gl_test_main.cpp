// Test entry for code that needs a real GL context: a private Xvfb with
// Mesa behind it, one hidden GLFW window, its context current throughout.
#include "gl_test_context.h"
#include "xvfb.h"

#include <glad/glad.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

GLFWwindow* window = nullptr;

class GlContextEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        server_ = std::make_unique<Xvfb>();
        setenv("DISPLAY", server_->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(glfwInit());
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(800, 600, "tests", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_NE(gladLoadGLLoader(reinterpret_cast<GLADloadproc>(glfwGetProcAddress)), 0);
    }

    void TearDown() override
    {
        glfwTerminate();
        window = nullptr;
        server_.reset();
    }

private:
    std::unique_ptr<Xvfb> server_;
};

} // namespace

GLFWwindow* testWindow()
{
    return window;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new GlContextEnvironment);
    return RUN_ALL_TESTS();
}
