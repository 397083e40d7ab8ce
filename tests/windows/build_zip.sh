#!/usr/bin/env bash
# Cross-builds the 32-bit Windows console executable with MinGW-w64, packs the
# download (a zip of the program, its shaders, README.txt and the launcher),
# checks it and unzips it into OUT/unzipped, where nothing else is:
#   static  GLFW and the C++ runtime linked in
#   dll     against GLFW built as glfw3.dll, as from vcpkg or MSYS2; the zip
#           must hold the DLL
# GLFW's source comes from FETCHCONTENT_SOURCE_DIR_GLFW when set, else from
# GLFW's repository (cmake/GlfwSource.cmake).
# Usage: build_zip.sh static|dll SOURCE_DIR OUT
set -euo pipefail
kind=$1
source_dir=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cross=(-DCMAKE_TOOLCHAIN_FILE="$here/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release -Wno-dev)
glfw_source=()
[ -n "${FETCHCONTENT_SOURCE_DIR_GLFW:-}" ] &&
  glfw_source=(-DFETCHCONTENT_SOURCE_DIR_GLFW="$FETCHCONTENT_SOURCE_DIR_GLFW")
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
quietly() {
  "$@" >"$out/step.log" 2>&1 || { tail -n 30 "$out/step.log" >&2; fail "$*"; }
}

program_args=("${glfw_source[@]}")
allowed_dlls=()
if [ "$kind" = dll ]; then
  quietly cmake -S "$here/glfw_dll" -B "$out/glfw-build" "${cross[@]}" "${glfw_source[@]}" \
    -DCMAKE_INSTALL_PREFIX="$out/glfw-dll"
  quietly cmake --build "$out/glfw-build" -j "$(nproc)"
  quietly cmake --install "$out/glfw-build"
  program_args=(-DCMAKE_PREFIX_PATH="$out/glfw-dll")
  allowed_dlls=(glfw3.dll)
fi

quietly cmake -S "$source_dir" -B "$out/program" "${cross[@]}" "${program_args[@]}"
quietly cmake --build "$out/program" -j "$(nproc)"
exe="$out/program/Brimvale_Shaders.exe"
headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*(Windows CUI)' <<<"$headers" || fail "$exe is not a console-subsystem executable"
# no compiler runtime to ship beside it, and GLFW only where it is a DLL
for dll in $(sed -n 's/.*DLL Name: //p' <<<"$headers"); do
  case "${dll,,}" in
    libgcc* | libstdc* | libwinpthread* | glfw*)
      [[ " ${allowed_dlls[*]} " == *" ${dll,,} "* ]] ||
        fail "$exe needs $dll beside it; it should be linked statically" ;;
  esac
done
echo "Built $exe: $(file -b "$exe")"

# a zip of an earlier run must not pass for this one's
rm -f "$out/program"/Brimvale_Shaders-*.zip
(cd "$out/program" && quietly cpack -G ZIP)
zip=$(find "$out/program" -maxdepth 1 -name 'Brimvale_Shaders-*.zip')
[[ $zip == */Brimvale_Shaders-*-win32.zip ]] ||
  fail "cpack made ${zip:-no zip} in $out/program, not one zip named for 32-bit Windows (-win32.zip)"
echo "Packed $zip"
rm -rf "$out/unzipped"
mkdir "$out/unzipped"
(cd "$out/unzipped" && cmake -E tar xf "$zip")
