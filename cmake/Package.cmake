# What a user gets, installed or zipped: one folder holding the program, its
# two shader files beside it and a short README.txt. `cmake --install BUILD
# --prefix DIR` fills DIR so; `cpack` in the build folder makes the zip
# (Brimvale_Shaders-<version>-win32.zip for 32-bit Windows).

# the folder is self-contained, so it never goes into /usr/local by default
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/install CACHE PATH "Install folder" FORCE)
endif()

# An IDE's first build of a multi-config build is Debug, while install and
# cpack take Release unless told: say which configuration to give rather
# than fail on a missing file
if(multi_config)
    install(CODE "set(brimvale_build_dir [[${CMAKE_CURRENT_BINARY_DIR}]])
set(brimvale_program [[Brimvale_Shaders${CMAKE_EXECUTABLE_SUFFIX}]])
set(brimvale_configs [[${CMAKE_CONFIGURATION_TYPES}]])
set(brimvale_msvc [[${MSVC}]])" ALL_COMPONENTS)
    install(SCRIPT cmake/CheckInstallConfig.cmake ALL_COMPONENTS)
endif()
install(TARGETS Brimvale_Shaders RUNTIME DESTINATION .)
install(FILES ${shader_sources} ${PROJECT_SOURCE_DIR}/packaging/README.txt DESTINATION .)

if(WIN32)
    # a launcher that explains a start that fails, as a console that closes
    # at once cannot
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/Start Brimvale_Shaders.cmd" DESTINATION .)
    # the DLLs the program was linked against (GLFW built as a DLL, as from
    # vcpkg or MSYS2) go beside it; nothing when GLFW is static
    install(FILES $<TARGET_RUNTIME_DLLS:Brimvale_Shaders> DESTINATION .)
endif()
# a GLFW built here as a shared library goes beside the program, which looks
# for it there
if(NOT WIN32 AND NOT glfw3_FOUND AND BRIMVALE_GLFW_SHARED)
    install(TARGETS glfw LIBRARY DESTINATION . NAMELINK_SKIP)
    if(APPLE)
        set_target_properties(Brimvale_Shaders PROPERTIES INSTALL_RPATH @loader_path)
    else()
        set_target_properties(Brimvale_Shaders PROPERTIES INSTALL_RPATH $ORIGIN)
    endif()
endif()
if(MSVC)
    # and Visual Studio's C and C++ runtime DLLs
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
    include(InstallRequiredSystemLibraries)
endif()
# MinGW's runtime DLLs are never needed: its builds link them in
if(MINGW)
    target_link_options(Brimvale_Shaders PRIVATE -static)
endif()

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(package_platform win32)
elseif(WIN32)
    set(package_platform win64)
else()
    string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} package_platform)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Brimvale_Shaders)
set(CPACK_PACKAGE_FILE_NAME Brimvale_Shaders-${PROJECT_VERSION}-${package_platform})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(MSVC)
    # a Debug zip would need Visual Studio's debug runtime: cpack refuses it
    set(brimvale_build_type "${CMAKE_BUILD_TYPE}")
    configure_file(cmake/PackRelease.cmake.in ${PROJECT_BINARY_DIR}/PackRelease.cmake @ONLY)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackRelease.cmake)
endif()
include(CPack)
