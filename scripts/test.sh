#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest. Every test
# that needs a display starts its own private Xvfb.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

case "${1:-}" in
  -h | --help)
    cat <<'TEXT'
Usage: scripts/test.sh [PRESET]
Installs what the tests need (scripts/deps.sh), builds with the preset and runs
its tests with every core. PRESET (CMakePresets.json):
  default       the tests in an optimised build, against the installed GLFW
                (build-default/); the one to run
  ci            the same in a Debug build whose warnings are errors (build-ci/)
  glfw34        the same against GLFW built here, plus a native Wayland
                run (build-glfw34/; FETCHCONTENT_SOURCE_DIR_GLFW hands over
                its source, else it is downloaded)
  asan          under AddressSanitizer and UndefinedBehaviorSanitizer, Debug
  asan-release  the same, optimised
  libcxx        the tests built with clang and LLVM's libc++, as on macOS,
                but the learner-loop cases (build-libcxx/)
Every test command, the Windows ones too: docs/maintaining.md.
TEXT
    exit 0 ;;
  -*)
    echo "test.sh: unknown option '$1' (scripts/test.sh --help lists the presets)" >&2
    exit 2 ;;
esac
preset=${1:-default}
case "$preset" in
  default | ci | glfw34 | asan | asan-release | libcxx) ;;
  *)
    echo "test.sh: no test preset '$preset' (scripts/test.sh --help lists them)" >&2
    exit 2 ;;
esac

needs=(build run test)
# GLFW built here, for X11 and Wayland
[ "$preset" = glfw34 ] && needs+=(glfw-source)
[ "$preset" = libcxx ] && needs+=(libcxx)
scripts/deps.sh "${needs[@]}"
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
