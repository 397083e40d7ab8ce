# The GLFW release a build makes itself when none is installed, and where it
# comes from: named here alone, for the program's build and for the Windows
# checks' glfw3.dll.
include(FetchContent)
set(glfw_version 3.4)
set(glfw_repository https://github.com/glfw/glfw.git)
FetchContent_Declare(glfw
    GIT_REPOSITORY ${glfw_repository}
    GIT_TAG 7b6aead9fb88b3623e3b3725ebb42670cbe4c579 # 3.4
)
