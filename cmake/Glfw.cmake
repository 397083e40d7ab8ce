# GLFW: an installed one first (a system package, Homebrew, vcpkg, or a prefix
# in CMAKE_PREFIX_PATH), else GLFW 3.4 fetched from its repository and built
# here as a static library. FETCHCONTENT_SOURCE_DIR_GLFW hands over a source
# folder instead of the download; FETCHCONTENT_TRY_FIND_PACKAGE_MODE=NEVER
# skips the installed one.
include(FetchContent)

# on macOS, GLFW 3.3 refuses a 3.3 core context unless it is also asked for
# forward compatibility, which this program does not ask for; 3.4 does not
if(APPLE)
    set(glfw_oldest 3.4)
else()
    set(glfw_oldest 3.3)
endif()

FetchContent_Declare(glfw
    GIT_REPOSITORY https://github.com/glfw/glfw.git
    GIT_TAG 7b6aead9fb88b3623e3b3725ebb42670cbe4c579 # 3.4
    FIND_PACKAGE_ARGS ${glfw_oldest} NAMES glfw3)

block(PROPAGATE glfw_SOURCE_DIR)
    set(BUILD_SHARED_LIBS OFF)
    set(GLFW_BUILD_DOCS OFF)
    set(GLFW_BUILD_TESTS OFF)
    set(GLFW_BUILD_EXAMPLES OFF)
    set(GLFW_INSTALL OFF)
    FetchContent_MakeAvailable(glfw)
endblock()

get_target_property(glfw_imported glfw IMPORTED)
if(glfw_imported)
    message(STATUS "GLFW: the installed one (${glfw_DIR})")
else()
    message(STATUS "GLFW: built here from ${glfw_SOURCE_DIR}")
    # third-party code: its warnings never fail a build
    set_target_properties(glfw PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    # GLX from libGL.so.1, as GLFW 3.3 and distributions' builds take it (3.4
    # tries libGLX.so.0 first), so GL tracers and debuggers see the calls
    if(UNIX AND NOT APPLE)
        target_compile_definitions(glfw PRIVATE _GLFW_GLX_LIBRARY="libGL.so.1")
    endif()
endif()
