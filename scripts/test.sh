#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest. Every test
# that needs a display starts its own private Xvfb.
# a POSIX sh (sh scripts/test.sh) cannot read what follows: say how to run it
[ -n "${BASH_VERSION:-}" ] || { echo "test.sh: run it with bash: bash scripts/test.sh" >&2; exit 2; }
set -euo pipefail
# the checkout, also when this is started through a symbolic link to it
here=$(readlink -f -- "${BASH_SOURCE[0]}")
# shellcheck source=lib/environment.sh
source "$(dirname -- "$here")/lib/environment.sh"
cd -- "$(dirname -- "$here")/.."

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
    echo "Every test command, the Windows ones too: docs/maintainers-builds-and-tests.md."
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
bash scripts/deps.sh "${needs[@]}"
if ! presets | grep -x -- "$preset" >/dev/null; then
  echo "test.sh: no test preset '$preset' (scripts/test.sh --help lists them)" >&2
  exit 2
fi
# shellcheck source=lib/build_folder.sh
source scripts/lib/build_folder.sh
build_folder_ready scripts/test.sh "build-$preset" || exit 1
cmake --preset "$preset" >/dev/null 9>&-
cmake --build --preset "$preset" -j "$(nproc)" 9>&-
# Everything the suite starts carries this mark in its environment, in
# whatever session it runs; a stop (Ctrl-C, a closed terminal, a kill) ends
# all of it and removes what it made in its own temporary folder.
mark="BRIMVALE_SUITE=$$-$RANDOM"
export "${mark?}"
suite_tmp=$(mktemp -d "${TMPDIR:-/tmp}/brimvale-suite.XXXXXX")
# the tests that run a compositor as nobody pass through it
chmod 755 "$suite_tmp"
export TMPDIR=$suite_tmp
# shellcheck source=lib/marks.sh
source scripts/lib/marks.sh
# on any stop: what the suite started ends, and its temporary folder goes
end_of_suite() {
  trap '' INT HUP TERM
  end_marked "$mark"
  rm -rf "$suite_tmp"
}
trap end_of_suite EXIT
trap 'exit 130' INT
trap 'exit 129' HUP
trap 'exit 143' TERM
# in the background, so that a stop is heard at once rather than once ctest
# has ended
ctest --preset "$preset" -j "$(nproc)" 9>&- &
status=0
wait "$!" || status=$?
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
