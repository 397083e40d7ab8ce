#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest. Every test
# that needs a display starts its own private Xvfb.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# the test presets, as CMakePresets.json describes them
presets() { cmake --list-presets=test 2>/dev/null | sed -n 's/^  "\([^"]*\)".*/\1/p'; }
case "${1:-}" in
  -h | --help)
    cat <<'TEXT'
Usage: scripts/test.sh [PRESET]
Installs what the tests need (scripts/deps.sh), builds with the preset and runs
its tests with every core. PRESET is a test preset of CMakePresets.json
(default: default, the one to run), each building in build-PRESET/:
TEXT
    if command -v cmake >/dev/null; then
      # each with its configure preset's name for it
      configure=$(cmake --list-presets 2>/dev/null)
      for name in $(presets); do
        grep -F "\"$name\" " <<<"$configure" || echo "  \"$name\""
      done
    else
      echo "  (cmake --list-presets=test lists them, once CMake is installed)"
    fi
    echo "Every test command, the Windows ones too: docs/building-and-testing.md."
    exit 0 ;;
  -*)
    echo "test.sh: unknown option '$1' (scripts/test.sh --help lists the presets)" >&2
    exit 2 ;;
esac
preset=${1:-default}
needs=(build run test)
# GLFW built here, for X11 and Wayland
[ "$preset" = glfw34 ] && needs+=(glfw-source)
[ "$preset" = libcxx ] && needs+=(libcxx)
scripts/deps.sh "${needs[@]}"
if ! presets | grep -qx -- "$preset"; then
  echo "test.sh: no test preset '$preset' (scripts/test.sh --help lists them)" >&2
  exit 2
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
status=0
ctest --preset "$preset" -j "$(nproc)" || status=$?
# what this machine could not run, as configure found it
left_out="build-$preset/tests/left_out.txt"
if [ -s "$left_out" ]; then
  echo "Left out on this machine:"
  sed 's/^/  /' "$left_out"
  echo
else
  echo "Left out on this machine: none"
fi
exit "$status"
