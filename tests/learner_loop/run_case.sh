#!/usr/bin/env bash
# What a learner does with a fresh copy of the project, one case a file in
# this folder: each is tried on a scratch copy of the tree in a folder whose
# name has spaces, with the helpers below. A case file opens with what it
# checks and a "# needs:" line naming the tools it needs; this folder's
# CMakeLists.txt lists the cases and leaves one out where a tool is missing.
# Usage: run_case.sh EXPECTED CASE SOURCE_DIR [GLFW_SOURCE_DIR]
#   EXPECTED         the build's expected/expected.sh: what the program shows
#   CASE             a case's name, the file CASE.sh beside this one
#   GLFW_SOURCE_DIR  an unpacked GLFW source, for the cases that build it
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
case_file="$(dirname "${BASH_SOURCE[0]}")/$2.sh"
source_dir=$3
glfw_source=${4:-}
[ -f "$case_file" ] || { echo "FAILED: no case $2 ($case_file)" >&2; exit 1; }

# shellcheck source=../../scripts/lib/headless_x.sh
source "$source_dir/scripts/lib/headless_x.sh"
# shellcheck source=../support/picture.sh
source "$source_dir/tests/support/picture.sh"
scratch=$(mktemp -d)
xvfb_pid=
sway_pid=
# Everything the case starts carries this mark in its environment, in
# whatever session it runs; the case judges and ends only what carries it,
# never processes found by their names. Its own, also under plain ctest.
case_mark="BRIMVALE_CASE=$2-$$-$RANDOM"
export "${case_mark?}"
# shellcheck source=../../scripts/lib/marks.sh
source "$source_dir/scripts/lib/marks.sh"
# case_processes: the ids of the case's processes that still run
case_processes() { marked_processes "$case_mark"; }
cleanup() {
  trap '' INT HUP TERM
  end_marked "$case_mark"
  rm -rf "$scratch"
}
trap cleanup EXIT
tree="$scratch/my project (copy)"
mkdir -p "$tree"
for entry in CMakeLists.txt CMakePresets.json cmake packaging scripts shaders src third_party; do
  cp -r "$source_dir/$entry" "$tree/"
done
fragment="$tree/shaders/$fragment_shader_file"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# run_headless [COMMAND...]: runs scripts/run.sh headless (through COMMAND,
# as in `env NAME=VALUE bash`), in a session of its own; its output in
# $scratch/run.log. Once it has ended, no process of that session may run
# on (its Xvfb, the program): each run would leave one more. The screenshot
# it leaves, which a learner opens, is of the window alone, at its size.
run_headless() {
  local session status=0
  setsid --wait env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 "$@" "$tree/scripts/run.sh" \
    >"$scratch/run.log" 2>&1 &
  session=$!
  wait "$session" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$scratch/run.log" >&2
    fail "scripts/run.sh failed"
  fi
  local left
  # a process that has ended but is not yet reaped (Z) runs no more
  left=$(ps -e -o sid=,stat=,pid=,args= | awk -v sid="$session" '$1 == sid && $2 !~ /^Z/' || true)
  if [ -n "$left" ]; then
    pkill -s "$session" || true
    fail "scripts/run.sh left running: $left"
  fi
  local shot="$tree/build-app/screenshot.png" size
  grep -qxF "Screenshot of the window: $shot" "$scratch/run.log" || fail "run.sh names no screenshot at $shot"
  size=$(png_size "$shot") || fail "no screenshot at $shot"
  [ "$size" = "$expected_width $expected_height" ] ||
    fail "the screenshot is $size, not the window's $expected_width $expected_height"
}

# stand_in_cmake DIR: a cmake in DIR that does nothing for a preset's
# configure and build, and is the real one for the rest (--list-presets),
# for cases that stand in for the builds of scripts/test.sh
stand_in_cmake() {
  local real
  real=$(command -v cmake)
  mkdir -p "$1"
  cat >"$1/cmake" <<STAND_IN
#!/usr/bin/env bash
case "\$1" in
  --preset | --build) exit 0 ;;
esac
exec "$real" "\$@"
STAND_IN
  chmod +x "$1/cmake"
}

# run_as_nobody: scripts/run.sh without a display, as the user nobody, its
# output in $scratch/run.log; sets status
run_as_nobody() {
  status=0
  setpriv --reuid nobody --regid nogroup --clear-groups env -u DISPLAY HOME="$scratch" \
    timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
}

# a farm of every command on PATH but those whose names match a pattern given
link_commands_but() {
  local farm=$1 dir command name pattern
  shift
  mkdir -p "$farm"
  IFS=: read -r -a path_dirs <<<"$PATH"
  for dir in "${path_dirs[@]}"; do
    for command in "$dir"/*; do
      # an empty folder on PATH gives its pattern back
      [ -e "$command" ] || continue
      name=${command##*/}
      for pattern in "$@"; do
        # shellcheck disable=SC2053
        [[ $name == $pattern ]] && continue 2
      done
      [ -e "$farm/$name" ] || ln -s "$command" "$farm/$name"
    done
  done
}

# the program of build folder $1 on a private Xvfb: its window shows, and
# Escape ends it with 0
run_on_xvfb() {
  local program_dir=$1
  start_xvfb "$scratch" "$expected_screen" || fail "no Xvfb"
  (cd "$program_dir" && exec ./Brimvale_Shaders >"$scratch/out.txt" 2>"$scratch/err.txt") &
  local program=$! status=0
  if ! wait_for_window "$program" 120 >/dev/null; then
    child_runs "$program" && fail "no window in 120 s"
    wait "$program" || status=$?
    # what it said, and how the X server stood then
    local server="Xvfb ($DISPLAY) has ended"
    if child_runs "$xvfb_pid"; then
      server="Xvfb ($DISPLAY) runs but does not answer"
      xwininfo -root >/dev/null 2>&1 && server="Xvfb ($DISPLAY) runs and answers"
    fi
    fail "the program ended with $status before its window showed; $server." \
      "Standard output: '$(cat "$scratch/out.txt")'; standard error: '$(cat "$scratch/err.txt")'"
  fi
  end_with_escape "$program" 60 || fail "the program still runs 60 s after Escape"
  wait "$program" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with $status: $(cat "$scratch/err.txt")"
}

# runs a command (scripts/run.sh) on the sway that start_sway started: its
# window shows there, and closing it through sway ends the run with 0
run_on_sway() {
  "$@" >"$scratch/run.log" 2>&1 &
  local run_pid=$! shown=false status=0
  swaymsg() { "${as_user[@]}" env SWAYSOCK="$sway_socket" swaymsg "$@"; }
  # the build comes first
  for _ in $(seq 3000); do
    # read whole: grep -q would end the pipe early, which pipefail takes as a failure
    grep -q "\"name\": \"$expected_title\"" <<<"$(swaymsg -t get_tree)" && { shown=true; break; }
    child_runs "$run_pid" || break
    sleep 0.1
  done
  if ! $shown; then
    end_child "$run_pid"
    cat "$scratch/run.log" >&2
    fail "the run showed no window on sway"
  fi
  swaymsg "[title=\"$expected_title\"] kill" >/dev/null
  for _ in $(seq 600); do child_runs "$run_pid" || break; sleep 0.1; done
  end_child "$run_pid" && fail "the run goes on 60 s after sway closed the window"
  wait "$run_pid" || status=$?
  cat "$scratch/run.log"
  [ "$status" -eq 0 ] || fail "closed through sway, the run ended with $status"
}

# shellcheck source=/dev/null
source "$case_file"
echo "passed: $2"
