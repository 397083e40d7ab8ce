# Cross-builds for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686-win32).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=tests/windows/mingw-i686.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(triple i686-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triple}-g++-win32)
set(CMAKE_RC_COMPILER ${triple}-windres)

# libraries and packages from the target's tree and the prefixes given in
# CMAKE_PREFIX_PATH (such as a cross-built GLFW) only; programs from the host
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# no libgcc or libstdc++ DLLs to ship beside the executable
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
