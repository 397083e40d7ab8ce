#!/usr/bin/env bash
# The macOS job's run of the program, as a learner runs it: started in its
# build folder, ended as a user ends it (Escape, typed through System
# Events), and checked from what it printed and its exit status. One of two
# outcomes is checked, and the log says which:
# - it runs: a screenshot, then Escape; it ends with 0 within seconds and
#   its first line is the OpenGL version (printed only at a normal end);
# - it cannot start, as on a Mac without a GPU (GitHub's hosted runners are
#   such virtual machines, where GLFW finds no accelerated pixel format): it
#   ends with -1 (255) within the first seconds and prints nothing (on
#   standard output: what the system's libraries say on standard error is
#   shown, not judged).
# Anything else fails.
# Usage: .ci/macos-run.sh BUILD_DIR OUT_DIR
#   OUT_DIR gets run-macos.txt (what it printed, and the verdict) and
#   screenshot-macos.png; BRIMVALE_RUN_SECONDS (default 8) is how long it
#   is left to draw.
set -euo pipefail
build_dir=$1
out_dir=$(mkdir -p "$2" && cd "$2" && pwd)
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

cd "$build_dir"
./Brimvale_Shaders >"$printed" 2>"$errors" &
program=$!
trap 'kill "$program" 2>/dev/null || true' EXIT

# ends_within TENTHS: whether the program has ended by then
ends_within() {
  for _ in $(seq "$1"); do
    kill -0 "$program" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$program" 2>/dev/null
}

if ends_within $((seconds * 10)); then
  status=0
  wait "$program" || status=$?
  cat "$printed" "$errors" >>"$log"
  say "checked: the failed start of a Mac without a GPU (ended within ${seconds} s, exit status $status)"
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
ends_within 100 || fail "still running 10 s after Escape"
status=0
wait "$program" || status=$?
trap - EXIT
cat "$printed" "$errors" >>"$log"
say "checked: a run, ended with Escape (exit status $status)"
[ "$status" -eq 0 ] || fail "exit status $status after Escape, not 0"
head -n 1 "$printed" | grep -qE "^[0-9]+\.[0-9]+" || fail "the first line is not the OpenGL version"
say "passed: ran, ended with 0 on Escape, the version line first"
