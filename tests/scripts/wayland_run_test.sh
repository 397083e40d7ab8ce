#!/usr/bin/env bash
# The program as built against a GLFW that speaks Wayland, run natively on a
# headless sway (a wlroots compositor with a seat) with no DISPLAY at all:
# the window is a Wayland one, the screenshot shows the triangle, and
# closing it through the compositor ends the run with 0.
# Sway refuses to run as root, so as root both run as the user nobody.
# Usage: wayland_run_test.sh EXPECTED PROGRAM SHADER_DIR [LIBRARY ...]
# EXPECTED: the build's expected/expected.sh, what the program shows.
# LIBRARY: a shared library of the build (GLFW) that nobody may not reach
# where it was built; it is put beside the program.
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
shader_dir=$3
shift 3
libraries=("$@")

fail() {
  echo "FAILED: $*" >&2
  [ -f "$scratch/sway.log" ] && tail -n 20 "$scratch/sway.log" >&2
  exit 1
}

scratch=$(mktemp -d)
sway_pid=
cleanup() {
  [ -n "$sway_pid" ] && end_child "$sway_pid"
  rm -rf "$scratch"
}
trap cleanup EXIT

here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../../tools/headless_sway.sh
source "$here/../../tools/headless_sway.sh"
# shellcheck source=../../scripts/lib/headless_x.sh
source "$here/../../scripts/lib/headless_x.sh"
# shellcheck source=../support/picture.sh
source "$here/../support/picture.sh"
start_sway "$scratch" "$expected_title" "$expected_screen" || fail "sway did not start"
socket=$sway_socket
# a folder the user owns for the screenshot and the program
mkdir -m 700 "$scratch/run"
cp "$program" "$shader_dir/$vertex_shader_file" "$shader_dir/$fragment_shader_file" \
  ${libraries[@]+"${libraries[@]}"} "$scratch/run/"
[ ${#as_user[@]} -gt 0 ] && chown -R nobody "$scratch/run"
# A machine without a GPU: Mesa is told to render in software at once, as a
# desktop's driver finds its GPU at once, rather than first trying each
# hardware path, which Mesa 26 reports on standard error.
session=(env -i PATH="$PATH" HOME="$scratch/run" XDG_RUNTIME_DIR="$scratch/runtime" LIBGL_ALWAYS_SOFTWARE=1)
[ ${#libraries[@]} -gt 0 ] && session+=(LD_LIBRARY_PATH="$scratch/run")
swaymsg() { "${as_user[@]}" env SWAYSOCK="$socket" swaymsg "$@"; }
wayland=("${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY=wayland-1)

(cd "$scratch/run" && exec "${wayland[@]}" "./${program##*/}" >"$scratch/out.txt" 2>"$scratch/err.txt") &
program_pid=$!

# the window's place on the output, once sway maps it
rect=
for _ in $(seq 1200); do
  rect=$(swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == sys.argv[1] and node.get("shell") == "xdg_shell":
        r = node["rect"]
        print("%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"]))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' "$expected_title")
  [ -n "$rect" ] && break
  child_runs "$program_pid" || fail "the program ended before its window showed: $(cat "$scratch/err.txt")"
  sleep 0.1
done
size="${expected_width}x$expected_height"
[ -n "$rect" ] || fail "no Wayland window titled $expected_title in 120 s"
[[ $rect == *" $size" ]] || fail "the window is $rect, not $size"

shown=false
for _ in $(seq 300); do
  "${wayland[@]}" grim -g "$rect" "$scratch/run/shot.png"
  if shows_triangle "$scratch/run/shot.png"; then
    shown=true
    break
  fi
  sleep 0.1
done
$shown || fail "no triangle in the screenshot: $seen"

swaymsg "[title=\"$expected_title\"] kill" >/dev/null
status=0
for _ in $(seq 600); do child_runs "$program_pid" || break; sleep 0.1; done
child_runs "$program_pid" && fail "the program still runs 60 s after sway closed its window"
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "closed through sway, the program ended with $status: $(cat "$scratch/err.txt")"
grep -qE '^[0-9]+\.[0-9]+' "$scratch/out.txt" || fail "no version line: $(cat "$scratch/out.txt")"
[ ! -s "$scratch/err.txt" ] || fail "standard error is not empty: $(cat "$scratch/err.txt")"
echo "passed: drawn natively on Wayland ($(head -n 1 "$scratch/out.txt")), closed by sway, exit 0"
