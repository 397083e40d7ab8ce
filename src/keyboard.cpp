#include "keyboard.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

bool wireframeHeld = false;

void onKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/)
{
    if (key == GLFW_KEY_ESCAPE) {
        if (action == GLFW_PRESS)
            glfwSetWindowShouldClose(window, GLFW_TRUE);
    } else if (key == GLFW_KEY_P) {
        // auto-repeat while held changes nothing
        if (action == GLFW_PRESS)
            wireframeHeld = true;
        else if (action == GLFW_RELEASE)
            wireframeHeld = false;
    }
}
