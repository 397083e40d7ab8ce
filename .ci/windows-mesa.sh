#!/usr/bin/env bash
# Mesa's software OpenGL for the Windows job, whose runners have no GPU: the
# release of pal1000/mesa-dist-win that windows-mesa.sha256 pins, checked
# against the checksum kept there, and its 32-bit OpenGL DLLs (opengl32.dll
# and the llvmpipe driver behind it) put beside each program.
# Usage: .ci/windows-mesa.sh url             prints the pinned archive's address
#        .ci/windows-mesa.sh ARCHIVE DIR...  checks ARCHIVE, puts the DLLs in each DIR
# Runs in Git for Windows' bash on the job's runners, and in the Wine checks.
set -euo pipefail
pin="$(dirname "${BASH_SOURCE[0]}")/windows-mesa.sha256"
read -r sum name <"$pin"
version=${name#mesa3d-}
version=${version%-release-msvc.7z}
dlls=(opengl32.dll libgallium_wgl.dll)

fail() {
  echo "windows-mesa.sh: $*" >&2
  exit 1
}

if [ "${1:-}" = url ]; then
  echo "https://github.com/pal1000/mesa-dist-win/releases/download/$version/$name"
  exit 0
fi
[ $# -ge 2 ] || fail "usage: windows-mesa.sh url | ARCHIVE DIR..."
archive=$1
shift
[ "$(basename "$archive")" = "$name" ] || fail "$archive is not the pinned $name"
actual=$(sha256sum "$archive" | cut -d ' ' -f 1)
[ "$actual" = "$sum" ] || fail "$archive has SHA-256 $actual, not the pinned $sum"

seven=$(command -v 7z || command -v 7zz) || fail "no 7z to unpack $archive"
# unpacked in a folder named relative to here: 7z is a native program on
# Windows, and a POSIX path of Git for Windows' bash means nothing to it
scratch=$(mktemp -d ./mesa.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
"$seven" x -y -bd "-o$scratch" "$archive" "${dlls[@]/#/x86/}" >/dev/null
for dll in "${dlls[@]}"; do
  [ -f "$scratch/x86/$dll" ] || fail "$name holds no x86/$dll"
done
for dir in "$@"; do
  [ -d "$dir" ] || fail "no folder $dir"
  for dll in "${dlls[@]}"; do cp "$scratch/x86/$dll" "$dir/"; done
  echo "Mesa $version (32-bit llvmpipe) put beside the program in $dir"
done
