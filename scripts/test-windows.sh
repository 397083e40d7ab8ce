#!/usr/bin/env bash
# Cross-builds the Windows executable and its zip, unzips that into a fresh
# folder and runs the program from there under Wine on a private Xvfb:
# output, window, pixels, keys and exit status, as on Linux.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/build-windows.sh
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

# what a Windows user gets: the zip, unpacked where nothing else is
rm -rf build-windows/unzipped
mkdir -p build-windows/unzipped
zip=$(find "$PWD/build-windows/program" -maxdepth 1 -name 'Brimvale_Shaders-*-win32.zip' | head -n 1)
(cd build-windows/unzipped && cmake -E tar xf "$zip")

cmake --preset wine >/dev/null
cmake --build --preset wine -j "$(nproc)"
ctest --preset wine
