# Presents Microsoft's compiler (cl 19.44, Visual Studio 2022, 32-bit) to
# CMake on Linux, so that the checks see what configure and the install
# rules decide for it. Nothing is compiled: every tool is a stub, and
# glfw3Config.cmake beside this file stands in for an installed GLFW.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(stub ${CMAKE_CURRENT_LIST_DIR}/stub.sh)
foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILER ${stub})
    set(CMAKE_${lang}_COMPILER_ID MSVC)
    set(CMAKE_${lang}_COMPILER_VERSION 19.44.35207)
    set(CMAKE_${lang}_COMPILER_FORCED ON)
    set(CMAKE_${lang}_COMPILER_ID_RUN ON)
    set(CMAKE_${lang}_COMPILER_ARCHITECTURE_ID X86)
endforeach()
set(MSVC_VERSION 1944)
# what a real identification would have recorded of cl's standards
set(CMAKE_C_COMPILE_FEATURES c_std_90 c_std_99 c_std_11 c_std_17)
set(CMAKE_CXX_COMPILE_FEATURES cxx_std_98 cxx_std_11 cxx_std_14 cxx_std_17 cxx_std_20)
set(CMAKE_SIZEOF_VOID_P 4)
set(CMAKE_LINKER ${stub})
set(CMAKE_AR ${stub})
set(CMAKE_MT ${stub})
set(CMAKE_RC_COMPILER ${stub})
# find nothing of this Linux machine's but the stand-in GLFW
set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_PREFIX_PATH /)
