#!/usr/bin/env bash
# Cross-builds the 32-bit Windows console executable with MinGW-w64:
# build-windows/program/Brimvale_Shaders.exe, statically linked, with GLFW
# built for Windows from Debian's source package, and packs the download:
# build-windows/program/Brimvale_Shaders-<version>-win32.zip.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build-windows

scripts/deps.sh windows

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)

# apt-get source needs deb-src entries; make them from the deb ones
ensure_source_entries() {
  apt-get source --print-uris glfw3 >/dev/null 2>&1 && return
  echo "Adding deb-src entries beside the deb ones, for GLFW's source"
  local list
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -e "$list" ] && sed 's/^Types: deb$/Types: deb-src/' "$list"
  done | "${as_root[@]}" tee /etc/apt/sources.list.d/brimvale-deb-src.sources >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${as_root[@]}" tee /etc/apt/sources.list.d/brimvale-deb-src.list >/dev/null
  fi
  "${as_root[@]}" apt-get update -qq
}

if [ ! -f "$out/glfw/lib/cmake/glfw3/glfw3Config.cmake" ]; then
  ensure_source_entries
  rm -rf "$out/glfw-source" "$out/glfw-build"
  mkdir -p "$out/glfw-source"
  (cd "$out/glfw-source" && apt-get source -qq glfw3 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  source_dir=$(find "$out/glfw-source" -mindepth 1 -maxdepth 1 -type d -name 'glfw3-*' | head -n 1)
  [ -n "$source_dir" ] || { echo "GLFW's source package could not be fetched" >&2; exit 1; }
  cmake -S "$source_dir" -B "$out/glfw-build" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_DOCS=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_EXAMPLES=OFF \
    -DCMAKE_INSTALL_PREFIX="$PWD/$out/glfw" >/dev/null
  cmake --build "$out/glfw-build" -j "$(nproc)" >/dev/null
  cmake --install "$out/glfw-build" >/dev/null
fi

cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross -j "$(nproc)"

exe="$out/program/Brimvale_Shaders.exe"
headers=$(i686-w64-mingw32-objdump -p "$exe")
if ! grep -q 'Subsystem.*(Windows CUI)' <<<"$headers"; then
  echo "$exe is not a console-subsystem executable" >&2
  exit 1
fi
# only DLLs that every Windows has: no compiler runtime to ship beside it
if grep -iE 'DLL Name: (libgcc|libstdc|libwinpthread|glfw)' <<<"$headers"; then
  echo "$exe needs the DLLs above beside it; it should be linked statically" >&2
  exit 1
fi
echo "Built $exe: $(file -b "$exe")"

(cd "$out/program" && cpack -G ZIP >/dev/null)
zip=$(find "$out/program" -maxdepth 1 -name 'Brimvale_Shaders-*-win32.zip' | head -n 1)
[ -n "$zip" ] || { echo "cpack made no zip in $out/program" >&2; exit 1; }
echo "Packed $zip"
