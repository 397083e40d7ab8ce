# GLFW: an installed one first (a system package, Homebrew, vcpkg, or a prefix
# in CMAKE_PREFIX_PATH), else the release of GlfwSource.cmake fetched and built
# here as a static library. FETCHCONTENT_SOURCE_DIR_GLFW hands over a source
# folder instead of the download; FETCHCONTENT_TRY_FIND_PACKAGE_MODE=NEVER
# skips the installed one. The installed one is looked for here rather than
# through FetchContent (FIND_PACKAGE_ARGS, CMake 3.24 and later), so that
# every CMake from 3.22 on does the same and a download that cannot work is
# known before it is tried.
include(${CMAKE_CURRENT_LIST_DIR}/GlfwSource.cmake)

# The oldest installed GLFW taken, apart from the release built here: on
# macOS, GLFW 3.3 refuses a 3.3 core context unless it is also asked for
# forward compatibility, which this program does not ask for; 3.4 does not.
if(APPLE)
    set(glfw_oldest 3.4)
else()
    set(glfw_oldest 3.3)
endif()
# a GLFW built here is linked in; shared, it is built as the distributions
# build theirs (the tests run against both)
option(BRIMVALE_GLFW_SHARED "Build the GLFW built here as a shared library" OFF)

if(NOT FETCHCONTENT_SOURCE_DIR_GLFW AND NOT FETCHCONTENT_TRY_FIND_PACKAGE_MODE STREQUAL "NEVER")
    find_package(glfw3 ${glfw_oldest} QUIET)
endif()

# Stops with what to do when GLFW cannot be downloaded: without git, or
# when its repository does not answer (no network, a proxy, a firewall).
function(brimvale_check_glfw_download)
    if(FETCHCONTENT_SOURCE_DIR_GLFW OR FETCHCONTENT_FULLY_DISCONNECTED OR
       EXISTS ${FETCHCONTENT_BASE_DIR}/glfw-src/CMakeLists.txt)
        return()
    endif()
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} ls-remote ${glfw_repository} HEAD
                        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE reason TIMEOUT 60)
        if(status EQUAL 0)
            return()
        endif()
        string(STRIP "${reason}" reason)
        set(reason "git ls-remote ended with ${status}: ${reason}")
    else()
        set(reason "git, which downloads it, is not installed")
    endif()
    if(FETCHCONTENT_TRY_FIND_PACKAGE_MODE STREQUAL "NEVER")
        # an installed GLFW would not be used, so naming packages cannot help
        message(FATAL_ERROR
            "This build makes GLFW ${glfw_version} itself (FETCHCONTENT_TRY_FIND_PACKAGE_MODE=NEVER, as the "
            "glfw34 presets set it), and it cannot be downloaded from ${glfw_repository}:\n"
            "  ${reason}\n"
            "Hand over GLFW ${glfw_version}'s source, unpacked from a download elsewhere, then "
            "configure again:\n"
            "  FETCHCONTENT_SOURCE_DIR_GLFW=<unpacked GLFW ${glfw_version}> in the environment (the "
            "presets read it), or -DFETCHCONTENT_SOURCE_DIR_GLFW=<unpacked GLFW ${glfw_version}>")
    endif()
    message(FATAL_ERROR
        "No GLFW ${glfw_oldest} or later is installed, and GLFW ${glfw_version} cannot be "
        "downloaded from "
        "${glfw_repository}:\n  ${reason}\n"
        "Install GLFW, then configure again:\n"
        "  Debian/Ubuntu: sudo apt-get install libglfw3-dev\n"
        "  Fedora:        sudo dnf install glfw-devel\n"
        "  Arch:          sudo pacman -S glfw\n"
        "  Homebrew:      brew install glfw\n"
        "  vcpkg:         vcpkg install glfw3, and configure with "
        "-DCMAKE_TOOLCHAIN_FILE=<vcpkg>/scripts/buildsystems/vcpkg.cmake\n"
        "  MSYS2:         pacman -S mingw-w64-i686-glfw (MINGW32) or mingw-w64-x86_64-glfw (MINGW64)\n"
        "or hand over GLFW ${glfw_version}'s source, unpacked from a download elsewhere:\n"
        "  cmake -B <build> -DFETCHCONTENT_SOURCE_DIR_GLFW=<unpacked GLFW ${glfw_version}>")
endfunction()

# GLFW built here; a function, so its settings stay GLFW's own
function(brimvale_build_glfw)
    set(BUILD_SHARED_LIBS ${BRIMVALE_GLFW_SHARED})
    set(GLFW_BUILD_DOCS OFF)
    set(GLFW_BUILD_TESTS OFF)
    set(GLFW_BUILD_EXAMPLES OFF)
    set(GLFW_INSTALL OFF)
    # its Wayland backend only where Wayland's development files are; X11
    # alone still makes a program that runs on X11 and XWayland desktops
    if(UNIX AND NOT APPLE AND NOT DEFINED GLFW_BUILD_WAYLAND)
        find_package(PkgConfig QUIET)
        find_program(WAYLAND_SCANNER_EXECUTABLE NAMES wayland-scanner)
        if(PKG_CONFIG_FOUND)
            pkg_check_modules(brimvale_wayland QUIET wayland-client>=0.2.7 wayland-cursor>=0.2.7
                              wayland-egl>=0.2.7 xkbcommon>=0.5.0)
        endif()
        if(WAYLAND_SCANNER_EXECUTABLE AND brimvale_wayland_FOUND)
            set(GLFW_BUILD_WAYLAND ON CACHE BOOL "Build support for Wayland")
        else()
            message(STATUS "GLFW: built for X11 alone: no Wayland development files (wayland-scanner, "
                           "wayland-client, wayland-cursor, wayland-egl, xkbcommon; Debian/Ubuntu: "
                           "libwayland-dev libxkbcommon-dev); -DGLFW_BUILD_WAYLAND=ON once they are there")
            set(GLFW_BUILD_WAYLAND OFF CACHE BOOL "Build support for Wayland")
        endif()
    endif()
    FetchContent_MakeAvailable(glfw)
    set(glfw_SOURCE_DIR ${glfw_SOURCE_DIR} PARENT_SCOPE)
endfunction()

if(glfw3_FOUND)
    message(STATUS "GLFW: the installed one (${glfw3_DIR})")
else()
    brimvale_check_glfw_download()
    brimvale_build_glfw()
    message(STATUS "GLFW: built here from ${glfw_SOURCE_DIR}")
    # third-party code: its warnings never fail a build
    set_target_properties(glfw PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
endif()
