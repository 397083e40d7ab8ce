// The floor of what a context costs: the program's window, hints and loader,
// and frames that only clear and swap.
#include "floor_window.h"

int main()
{
    GLFWwindow* window = openFloorWindow();
    if (window == nullptr)
        return -1;

    const float* background = expected::clearColor;
    glClearColor(background[0], background[1], background[2], background[3]);
    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glfwTerminate();
    return 0;
}
