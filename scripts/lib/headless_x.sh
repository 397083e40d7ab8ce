# shellcheck shell=bash
# Sourced: a private virtual X display, and what runs a program on it as a
# user would, for scripts/run.sh and the shell tests.
# shellcheck source=children.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/children.sh"

# start_xvfb SCRATCH WxH: starts Xvfb with a screen of that size, which
# writes its display number into SCRATCH/display once it takes clients; sets
# xvfb_pid and exports DISPLAY. The caller ends it (end_child). -noreset: a server
# resets when its last client leaves (each poll for a window is one), under a
# program connecting just then.
start_xvfb() {
  local scratch=$1 screen=$2
  # emptied here: Xvfb opens it only once it has started, and an earlier
  # server's number must not pass for this one's
  : >"$scratch/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [ -s "$scratch/display" ] && break
    child_runs "$xvfb_pid" || { echo "Xvfb ended before it was ready" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$scratch/display" ] || { echo "Xvfb gave no display number within 30 s" >&2; return 1; }
  DISPLAY=":$(head -n 1 "$scratch/display")"
  export DISPLAY
}

# window_shot_built: whether the screenshot helper is beside the program,
# in the working folder; says what its build needs where it is not
window_shot_built() {
  [ -x brimvale_window_shot ] && return 0
  echo "No screenshot can be taken: brimvale_window_shot was not built. Its build needs the headers" \
    "of X11, Xdamage and zlib (bash scripts/deps.sh build installs them)." >&2
  return 1
}

# wait_for_window PID [SECONDS]: waits until a window of the process PID is
# mapped (a key sent before the map reaches no window), found by the process
# it names (_NET_WM_PID), whatever its title; prints its id. Fails once PID
# has ended or after SECONDS (default 30).
wait_for_window() {
  local pid=$1 tenths=$((${2:-30} * 10)) window
  for _ in $(seq "$tenths"); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && { echo "$window"; return 0; }
    child_runs "$pid" || break
    sleep 0.1
  done
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && echo "$window"
}

# end_with_escape PID [SECONDS]: types Escape, as on a keyboard, and waits for
# PID to end; fails if it still runs after SECONDS (default 5).
end_with_escape() {
  local pid=$1 tenths=$((${2:-5} * 10))
  xdotool key Escape
  for _ in $(seq "$tenths"); do
    child_runs "$pid" || return 0
    sleep 0.1
  done
  ! child_runs "$pid"
}

# pixel PNG X Y: "r g b" of one pixel of a PNG, 0 to 255 at any depth (a
# picture of one colour is written with one bit, as black and white)
pixel() {
  pngtopnm "$1" | pnmcut -left "$2" -top "$3" -width 1 -height 1 | ppmtoppm | pnmtoplainpnm |
    tail -n +4 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# near "r g b" "R G B" [TOLERANCE]: each channel within TOLERANCE (default 4)
near() {
  local r g b wr wg wb limit=${3:-4}
  read -r r g b <<<"$1"
  read -r wr wg wb <<<"$2"
  [ $((r > wr ? r - wr : wr - r)) -le "$limit" ] && [ $((g > wg ? g - wg : wg - g)) -le "$limit" ] &&
    [ $((b > wb ? b - wb : wb - b)) -le "$limit" ]
}
