#!/usr/bin/env bash
# The program as built against a GLFW that speaks Wayland, run natively on a
# headless sway (a wlroots compositor with a seat) with no DISPLAY at all:
# the window is a Wayland one, the screenshot shows the triangle, and
# closing it through the compositor ends the run with 0.
# Sway refuses to run as root, so as root both run as the user nobody.
# Usage: wayland_run_test.sh PROGRAM SHADER_DIR [LIBRARY ...]
# LIBRARY: a shared library of the build (GLFW) that nobody may not reach
# where it was built; it is put beside the program.
set -euo pipefail
program=$1
shader_dir=$2
shift 2
libraries=("$@")

fail() {
  echo "FAILED: $*" >&2
  [ -f "$scratch/sway.log" ] && tail -n 20 "$scratch/sway.log" >&2
  exit 1
}

scratch=$(mktemp -d)
sway_pid=
cleanup() {
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=headless_sway.sh
source "$(dirname "${BASH_SOURCE[0]}")/headless_sway.sh"
start_sway "$scratch" || fail "sway did not start"
socket=$sway_socket
# a folder the user owns for the screenshot and the program
mkdir -m 700 "$scratch/run"
cp "$program" "$shader_dir"/Brimvale_Shaders_shader.vs "$shader_dir"/Brimvale_Shaders_shader.fs \
  ${libraries[@]+"${libraries[@]}"} "$scratch/run/"
[ ${#as_user[@]} -gt 0 ] && chown -R nobody "$scratch/run"
# A machine without a GPU: Mesa is told to render in software at once, as a
# desktop's driver finds its GPU at once, rather than first trying each
# hardware path, which Mesa 26 reports on standard error.
session=(env -i PATH="$PATH" HOME="$scratch/run" XDG_RUNTIME_DIR="$scratch/runtime" LIBGL_ALWAYS_SOFTWARE=1)
[ ${#libraries[@]} -gt 0 ] && session+=(LD_LIBRARY_PATH="$scratch/run")
swaymsg() { "${as_user[@]}" env SWAYSOCK="$socket" swaymsg "$@"; }
wayland=("${as_user[@]}" "${session[@]}" WAYLAND_DISPLAY=wayland-1)

(cd "$scratch/run" && exec "${wayland[@]}" ./Brimvale_Shaders >"$scratch/out.txt" 2>"$scratch/err.txt") &
program_pid=$!

# the window's place on the output, once sway maps it
rect=
for _ in $(seq 200); do
  rect=$(swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("name") == "Brimvale_Shaders" and node.get("shell") == "xdg_shell":
        r = node["rect"]
        print("%d,%d %dx%d" % (r["x"], r["y"], r["width"], r["height"]))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))')
  [ -n "$rect" ] && break
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed: $(cat "$scratch/err.txt")"
  sleep 0.1
done
[ -n "$rect" ] || fail "no Wayland window titled Brimvale_Shaders in 20 s"
[[ $rect == *" 800x600" ]] || fail "the window is $rect, not 800x600"

# "r g b" of one pixel of the screenshot
pixel() {
  pngtopnm "$scratch/run/shot.png" | pnmcut -left "$1" -top "$2" -width 1 -height 1 |
    pnmtoplainpnm | tail -n +4 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
near() { # near "r g b" R G B: each within 4
  local r g b
  read -r r g b <<<"$1"
  [ $((r > $2 ? r - $2 : $2 - r)) -le 4 ] && [ $((g > $3 ? g - $3 : $3 - g)) -le 4 ] &&
    [ $((b > $4 ? b - $4 : $4 - b)) -le 4 ]
}
shown=false
for _ in $(seq 50); do
  "${wayland[@]}" grim -g "$rect" "$scratch/run/shot.png"
  if near "$(pixel 20 20)" 51 76 76 && near "$(pixel 596 448)" 250 2 2 &&
    near "$(pixel 204 448)" 2 250 2 && near "$(pixel 400 156)" 2 2 250; then
    shown=true
    break
  fi
  sleep 0.1
done
$shown || fail "no triangle in the screenshot: background $(pixel 20 20), corners $(pixel 596 448) / $(pixel 204 448) / $(pixel 400 156)"

swaymsg '[title="Brimvale_Shaders"] kill' >/dev/null
status=0
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program still runs 10 s after sway closed its window"
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "closed through sway, the program ended with $status: $(cat "$scratch/err.txt")"
grep -qE '^[0-9]+\.[0-9]+' "$scratch/out.txt" || fail "no version line: $(cat "$scratch/out.txt")"
[ ! -s "$scratch/err.txt" ] || fail "standard error is not empty: $(cat "$scratch/err.txt")"
echo "passed: drawn natively on Wayland ($(head -n 1 "$scratch/out.txt")), closed by sway, exit 0"
