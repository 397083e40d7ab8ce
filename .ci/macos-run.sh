#!/usr/bin/env bash
# The macOS job's run of the program, as a learner runs it: started in its
# build folder, ended as a user ends it (Escape, typed through System
# Events), and checked from what it printed and its exit status. A control
# runs first on the same machine: a bare GLFW window asked for the same
# OpenGL 3.3 core context (.ci/gl-context-probe). What the control gets
# decides which outcome is checked, and the log says which:
# - the control gets a context: the program must run; a screenshot, then
#   Escape; it must end with 0 within seconds, having printed the OpenGL
#   version line alone (printed only at a normal end);
# - the control gets none either, as on a Mac without a GPU (GitHub's
#   hosted runners are such virtual machines, where GLFW finds no
#   accelerated pixel format): the program must end with -1 (255) within the
#   first seconds and print nothing (on standard output: what the system's
#   libraries say on standard error is shown, not judged).
# Anything else fails: a silent -1 where the control got a context is a
# broken program, not a Mac without a GPU.
# Usage: .ci/macos-run.sh BUILD_DIR OUT_DIR CONTROL
#   CONTROL is the built gl_context_probe; OUT_DIR gets run-macos.txt (what
#   was printed, and the verdict) and screenshot-macos.png;
#   BRIMVALE_RUN_SECONDS (default 8) is how long the program is left to draw.
set -euo pipefail
build_dir=$1
out_dir=$(mkdir -p "$2" && cd "$2" && pwd)
control=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
seconds=${BRIMVALE_RUN_SECONDS:-8}
log="$out_dir/run-macos.txt"
printed="$out_dir/printed.txt"
errors="$out_dir/errors.txt"

say() { echo "$*" | tee -a "$log"; }
fail() {
  say "FAILED: $*"
  exit 1
}
: >"$log"

# ends_within PID TENTHS: whether the process has ended by then
ends_within() {
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

# the control, given a minute; what it prints is its verdict
"$control" >"$out_dir/control.txt" 2>&1 &
probe=$!
ends_within "$probe" 600 || { kill "$probe" 2>/dev/null; fail "the control still runs after 60 s"; }
control_status=0
wait "$probe" || control_status=$?
say "the control: $(head -n 1 "$out_dir/control.txt") (exit status $control_status)"
case "$control_status" in
  0) gets_context=true ;;
  1) gets_context=false ;;
  *) fail "the control ended with $control_status" ;;
esac

cd "$build_dir"
./Brimvale_Shaders >"$printed" 2>"$errors" &
program=$!
trap 'kill "$program" 2>/dev/null || true' EXIT

if ends_within "$program" $((seconds * 10)); then
  status=0
  wait "$program" || status=$?
  cat "$printed" "$errors" >>"$log"
  if $gets_context; then
    fail "it ended by itself with $status within ${seconds} s, where the control got a context"
  fi
  say "checked: no GPU here: the control got no OpenGL 3.3 core context either;" \
    "the program's failed start (ended within ${seconds} s, exit status $status)"
  [ "$status" -eq 255 ] || fail "it ended by itself with $status, not the -1 (255) of a failed start"
  [ ! -s "$printed" ] || fail "a failed start printed something"
  say "passed: -1 within ${seconds} s, nothing printed"
  exit 0
fi

screencapture -x "$out_dir/screenshot-macos.png" || say "no screenshot could be taken"
# Escape, key code 53, to the program's window: brought to the front first,
# since System Events types into the frontmost process
osascript <<SCRIPT || say "System Events could not type Escape"
tell application "System Events"
  set frontmost of (first process whose unix id is $program) to true
  key code 53
end tell
SCRIPT
ends_within "$program" 100 || fail "still running 10 s after Escape"
status=0
wait "$program" || status=$?
trap - EXIT
cat "$printed" "$errors" >>"$log"
say "checked: a run, the control having got a context; ended with Escape (exit status $status)"
$gets_context || fail "it runs, where the control got no context"
[ "$status" -eq 0 ] || fail "exit status $status after Escape, not 0"
head -n 1 "$printed" | grep -qE "^[0-9]+\.[0-9]+" || fail "the first line is not the OpenGL version"
[ "$(wc -l <"$printed")" -eq 1 ] || fail "it printed more than the version line"
say "passed: ran, ended with 0 on Escape, the version line alone"
