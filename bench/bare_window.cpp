// The floor of what a context costs: the program's window, hints and loader,
// and frames that only clear and swap.
#include "floor_window.h"

int main()
{
    GLFWwindow* window = openFloorWindow();
    if (window == nullptr)
        return -1;

    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glfwTerminate();
    return 0;
}
