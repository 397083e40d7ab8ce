#!/usr/bin/env bash
# The window as a desktop's window manager (openbox) sees it and as the user
# gets it there: its first size at start, neither maximized nor fullscreen, and
# resizable both larger and smaller to any size, which no size limit or
# aspect ratio of the program's own would allow.
# Usage: window_manager_test.sh EXPECTED PROGRAM SHADER_DIR
# EXPECTED: the build's expected/expected.sh, what the program shows.
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
shader_dir=$3
first_size="${expected_width}x$expected_height"
# shellcheck source=../../scripts/lib/headless_x.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/headless_x.sh"

scratch=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
cleanup() {
  local pid
  for pid in "$program_pid" "$wm_pid" "$xvfb_pid"; do
    [ -z "$pid" ] || end_child "$pid" || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# room for the frame openbox adds and the larger sizes asked for below
start_xvfb "$scratch" "$((expected_width * 2))x$((expected_height * 2))" || fail "no Xvfb"
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11 HOME="$scratch"

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  child_runs "$wm_pid" || { cat "$scratch/openbox.log" >&2; fail "openbox ended"; }
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not take the screen in 60 s"

cp "$shader_dir/$vertex_shader_file" "$shader_dir/$fragment_shader_file" "$scratch/"
(cd "$scratch" && exec "$program" >"$scratch/out.txt" 2>"$scratch/err.txt") &
program_pid=$!
window=
for _ in $(seq 1200); do
  # mapped by the window manager, which then tells its state
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && xprop -id "$window" _NET_WM_STATE >/dev/null 2>&1 &&
    xprop -id "$window" WM_STATE | grep -q Normal && break
  window=
  child_runs "$program_pid" || fail "the program ended before its window showed: $(cat "$scratch/err.txt")"
  sleep 0.1
done
[ -n "$window" ] || fail "openbox showed no window of the program in 120 s"
[ "$(xdotool getwindowname "$window")" = "$expected_title" ] ||
  fail "the window is titled '$(xdotool getwindowname "$window")', not '$expected_title'"

size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
[ "$(size)" = "$first_size" ] || fail "the window opened at $(size), not $first_size"
state=$(xprop -id "$window" _NET_WM_STATE)
[[ $state == *MAXIMIZED* || $state == *FULLSCREEN* ]] && fail "the window opened as $state"
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
[[ $actions == *_NET_WM_ACTION_RESIZE* ]] || fail "openbox lets the user not resize it: $actions"

# what the user's drag asks of the window manager, each way: larger, smaller,
# and wider but lower
for wanted in "$((expected_width * 5 / 4))x$((expected_height * 7 / 6))" \
  "$((expected_width / 2))x$((expected_height / 2))" \
  "$((expected_width * 11 / 8))x$((expected_height * 5 / 6))"; do
  xdotool windowsize "$window" "${wanted%x*}" "${wanted#*x}"
  for _ in $(seq 300); do [ "$(size)" = "$wanted" ] && break; sleep 0.1; done
  [ "$(size)" = "$wanted" ] || fail "asked for $wanted, openbox gave the window $(size)"
done

end_child "$program_pid" || fail "the program had ended before it was closed"
echo "passed: under openbox the window opens at $first_size, not maximized, and takes any size"
