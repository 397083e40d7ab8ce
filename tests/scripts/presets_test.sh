#!/usr/bin/env bash
# The presets each host lists, as Visual Studio's Open Folder, VS Code's CMake
# Tools and `cmake --list-presets` see them: the file with the host's name in
# place of ${hostSystemName}. Presets that need Linux (the tests, sanitizers, libc++)
# show on Linux alone; Windows lists its own presets first.
# Usage: presets_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# host | configure presets | build presets | test presets, in the order listed
cases=(
  "Linux|default app app-glfw34 bench ci glfw34 asan asan-release libcxx|default app app-glfw34 bench ci glfw34 asan asan-release libcxx|default ci glfw34 asan asan-release libcxx"
  "Windows|windows-x86 app app-glfw34|windows-x86-debug windows-x86-release app app-glfw34|"
  "Darwin|app app-glfw34|app app-glfw34|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r host configure build tests <<<"$entry"
  mkdir -p "$scratch/$host"
  sed "s/\${hostSystemName}/$host/g" "$source_dir/CMakePresets.json" >"$scratch/$host/CMakePresets.json"
  # "all" also lists presets whose generator this CMake lacks (Visual Studio's)
  (cd "$scratch/$host" && cmake --list-presets=all) >"$scratch/$host/listed.txt"
  for kind in configure build test; do
    listed=$(sed -n "/^Available $kind presets:/,/^Available/p" "$scratch/$host/listed.txt" |
      sed -n 's/^ *"\([^"]*\)".*/\1/p' | paste -sd' ' -)
    case "$kind" in
      configure) wanted=$configure ;;
      build) wanted=$build ;;
      test) wanted=$tests ;;
    esac
    [ "$listed" = "$wanted" ] || fail "$host lists the $kind presets '$listed', wanted '$wanted'"
  done
done
[ "$failed" -eq 0 ] && echo "passed: each host lists the presets that work there"
exit "$failed"
