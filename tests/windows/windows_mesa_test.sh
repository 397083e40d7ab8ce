#!/usr/bin/env bash
# The Windows job's Mesa step, .ci/windows-mesa.sh, run here as the job runs
# it, on a local archive in the release's own layout (x86/ and x64/): the
# pinned archive's 32-bit DLLs go beside each program; an archive whose
# checksum or name is not the pinned one, or that lacks a DLL, puts nothing
# anywhere. The pin itself must name an archive of the release it downloads.
# Usage: windows_mesa_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

url=$("$source_dir/.ci/windows-mesa.sh" url)
[[ "$url" =~ ^https://github.com/pal1000/mesa-dist-win/releases/download/([0-9.]+)/mesa3d-([0-9.]+)-release-msvc\.7z$ ]] &&
  [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] || fail "the pinned address is not a release's archive: $url"

# the script with a pin of its own, for archives made here
name=mesa3d-1.0-release-msvc.7z
mkdir -p "$scratch/ci" "$scratch/release/x86" "$scratch/release/x64"
cp "$source_dir/.ci/windows-mesa.sh" "$scratch/ci/"
for dll in opengl32.dll libgallium_wgl.dll dxil.dll; do
  echo "32-bit $dll" >"$scratch/release/x86/$dll"
  echo "64-bit $dll" >"$scratch/release/x64/$dll"
done
(cd "$scratch/release" && 7z a -bd "$scratch/$name" x86 x64 >/dev/null)
(cd "$scratch" && sha256sum "$name") >"$scratch/pinned.sha256"
cp "$scratch/$name" "$scratch/renamed.7z"
mkdir "$scratch/altered"
(cd "$scratch/release" && echo "altered" >>x86/opengl32.dll && 7z a -bd "$scratch/altered/$name" x86 x64 >/dev/null)
mkdir "$scratch/short" && rm "$scratch/release/x86/libgallium_wgl.dll"
(cd "$scratch/release" && 7z a -bd "$scratch/short/$name" x86 x64 >/dev/null)
(cd "$scratch" && sha256sum "short/$name" | sed 's|short/||') >"$scratch/short.sha256"

# archive | pin | what it must say (empty: it must pass)
cases=(
  "$name|pinned.sha256|"
  "renamed.7z|pinned.sha256|is not the pinned $name"
  "altered/$name|pinned.sha256|not the pinned"
  "short/$name|short.sha256|holds no x86/libgallium_wgl.dll"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r archive pin says <<<"$entry"
  cp "$scratch/$pin" "$scratch/ci/windows-mesa.sha256"
  rm -rf "$scratch/hand" "$scratch/preset"
  mkdir "$scratch/hand" "$scratch/preset"
  status=0
  output=$(bash "$scratch/ci/windows-mesa.sh" "$scratch/$archive" "$scratch/hand" "$scratch/preset" 2>&1) ||
    status=$?
  if [ -z "$says" ]; then
    [ "$status" -eq 0 ] || fail "$archive: ended with $status: $output"
    for dir in hand preset; do
      for dll in opengl32.dll libgallium_wgl.dll; do
        [ "$(cat "$scratch/$dir/$dll" 2>/dev/null)" = "32-bit $dll" ] || fail "$archive: no 32-bit $dll in $dir"
      done
      [ ! -e "$scratch/$dir/dxil.dll" ] || fail "$archive: more than the two DLLs in $dir"
    done
  else
    [ "$status" -ne 0 ] || fail "$archive: passed: $output"
    [[ "$output" == *"$says"* ]] || fail "$archive: does not say '$says': $output"
    [ -z "$(find "$scratch/hand" "$scratch/preset" -mindepth 1)" ] || fail "$archive: put files beside a program"
  fi
done
echo "passed: .ci/windows-mesa.sh takes the pinned archive alone"
