#include "gl_version.h"

#include <glad/gl.h>

#include <cstdio>

void printGlVersion()
{
    const GLubyte* version = glGetString(GL_VERSION);
    // a broken context may give no string; printf must never see a null
    if (version == nullptr) {
        std::printf("OpenGL version unavailable\n");
        return;
    }
    std::printf("%s\n", reinterpret_cast<const char*>(version));
}
