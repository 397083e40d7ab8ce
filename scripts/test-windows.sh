#!/usr/bin/env bash
# Cross-builds both Windows zips (GLFW linked in, and GLFW as glfw3.dll),
# unzips each into a fresh folder and runs the program from there under Wine
# on a private Xvfb: output, window, pixels, keys and exit status, as on Linux.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/build-windows.sh
scripts/build-windows.sh --glfw-dll
scripts/deps.sh build test wine

# one prefix for every run, made once
export WINEPREFIX="$PWD/build-windows/wine-prefix"
export WINEDEBUG=err+module
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix"
  # no Mono or Gecko: the program needs neither, and they would be downloaded
  WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY='' wineboot --init >/dev/null 2>&1
  wineserver --wait
fi

# what a Windows user gets: each zip, unpacked where nothing else is
unzip_into() {
  rm -rf "$2"
  mkdir -p "$2"
  local zip
  zip=$(find "$PWD/$1" -maxdepth 1 -name 'Brimvale_Shaders-*-win32.zip' | head -n 1)
  (cd "$2" && cmake -E tar xf "$zip")
}
unzip_into build-windows/program build-windows/unzipped
unzip_into build-windows/program-dll build-windows/unzipped-dll

cmake --preset wine >/dev/null
cmake --build --preset wine
ctest --preset wine
