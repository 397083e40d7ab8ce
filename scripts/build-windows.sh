#!/usr/bin/env bash
# Cross-builds the 32-bit Windows console executable with MinGW-w64 and packs
# the download, a zip of the program, its shaders and a README.txt:
#   scripts/build-windows.sh             build-windows/program/: GLFW 3.4 and
#                                        the C++ runtime linked in statically
#   scripts/build-windows.sh --glfw-dll  build-windows/program-dll/: against
#                                        GLFW 3.4 built as glfw3.dll, as from
#                                        vcpkg or MSYS2; the zip holds the DLL
# GLFW's source comes from FETCHCONTENT_SOURCE_DIR_GLFW when that names an
# unpacked GLFW 3.4, else from GLFW's repository (CMake fetches it).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build-windows

scripts/deps.sh windows

preset=windows-cross
allowed_dlls=()
if [ "${1:-}" = "--glfw-dll" ]; then
  preset=windows-cross-dll
  allowed_dlls=(glfw3.dll)
  if [ ! -f "$out/glfw-dll/lib/cmake/glfw3/glfw3Config.cmake" ]; then
    source_dir=${FETCHCONTENT_SOURCE_DIR_GLFW:-}
    if [ -z "$source_dir" ]; then
      source_dir="$out/glfw-source"
      [ -d "$source_dir/.git" ] || git clone -q https://github.com/glfw/glfw.git "$source_dir"
      git -C "$source_dir" checkout -q 7b6aead9fb88b3623e3b3725ebb42670cbe4c579
    fi
    echo "Building GLFW as a DLL from $source_dir"
    rm -rf "$out/glfw-dll-build"
    cmake -S "$source_dir" -B "$out/glfw-dll-build" -Wno-dev \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_SHARED_LIBS=ON -DGLFW_BUILD_DOCS=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_EXAMPLES=OFF \
      -DCMAKE_INSTALL_PREFIX="$PWD/$out/glfw-dll" >/dev/null
    cmake --build "$out/glfw-dll-build" -j "$(nproc)" >/dev/null
    cmake --install "$out/glfw-dll-build" >/dev/null
  fi
fi

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
folder=$out/${preset/windows-cross/program}
exe="$folder/Brimvale_Shaders.exe"
headers=$(i686-w64-mingw32-objdump -p "$exe")
if ! grep -q 'Subsystem.*(Windows CUI)' <<<"$headers"; then
  echo "$exe is not a console-subsystem executable" >&2
  exit 1
fi
# no compiler runtime to ship beside it, and GLFW only where it is a DLL
for dll in $(sed -n 's/.*DLL Name: //p' <<<"$headers"); do
  case "${dll,,}" in
    libgcc* | libstdc* | libwinpthread* | glfw*)
      if [[ " ${allowed_dlls[*]} " != *" ${dll,,} "* ]]; then
        echo "$exe needs $dll beside it; it should be linked statically" >&2
        exit 1
      fi ;;
  esac
done
echo "Built $exe: $(file -b "$exe")"

(cd "$folder" && cpack -G ZIP >/dev/null)
zip=$(find "$folder" -maxdepth 1 -name 'Brimvale_Shaders-*-win32.zip' | head -n 1)
[ -n "$zip" ] || { echo "cpack made no zip in $folder" >&2; exit 1; }
echo "Packed $zip"
