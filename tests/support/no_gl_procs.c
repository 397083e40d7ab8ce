/* Preloaded in front of GLFW so that the program's GL entry-point lookup
   finds nothing, as with a driver that exposes no GL at all. */
typedef void (*GLFWglproc)(void);

GLFWglproc glfwGetProcAddress(const char* name)
{
    (void)name;
    return 0;
}
