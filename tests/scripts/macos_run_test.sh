#!/usr/bin/env bash
# The macOS job's run script, .ci/macos-run.sh, run here as the job runs it,
# on a private X server, with its control (.ci/gl-context-probe) built as the
# job builds it and stand-ins for the macOS tools it calls: screencapture (a
# screenshot of the X screen) and osascript (System Events: the process with
# that unix id brought to the front, and Escape typed into its window).
# - The program must run, show the triangle and end on Escape with its
#   version line alone.
# - A start without OpenGL 3.3 core (Mesa capped at 3.0, as a Mac without a
#   GPU offers none, to the control too) must be checked as the failed start.
# - A program that ends at once with -1 where the control gets a context
#   must fail the job.
# Usage: macos_run_test.sh EXPECTED PROGRAM SHADER_DIR SOURCE_DIR
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
shader_dir=$3
source_dir=$4
# shellcheck source=../../scripts/lib/headless_x.sh
source "$source_dir/scripts/lib/headless_x.sh"
# shellcheck source=../support/picture.sh
source "$source_dir/tests/support/picture.sh"

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || end_child "$xvfb_pid" || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cmake -S "$source_dir/.ci/gl-context-probe" -B "$scratch/probe" >"$scratch/probe.log" 2>&1 &&
  cmake --build "$scratch/probe" >>"$scratch/probe.log" 2>&1 ||
  { cat "$scratch/probe.log" >&2; fail "the control did not build"; }
control="$scratch/probe/gl_context_probe"

mkdir -p "$scratch/bin" "$scratch/build" "$scratch/broken"
cp "$program" "$scratch/build/Brimvale_Shaders"
cp "$shader_dir/$vertex_shader_file" "$shader_dir/$fragment_shader_file" "$scratch/build/"
printf '#!/bin/sh\nexit 255\n' >"$scratch/broken/Brimvale_Shaders"
chmod +x "$scratch/broken/Brimvale_Shaders"
cat >"$scratch/bin/screencapture" <<'STAND_IN'
#!/usr/bin/env bash
# screencapture -x FILE
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$2"
STAND_IN
cat >"$scratch/bin/osascript" <<'STAND_IN'
#!/usr/bin/env bash
# the script on standard input: the process it names, to the front, and the
# key it types (key code 53 is Escape)
script=$(cat)
pid=$(sed -n 's/.*unix id is \([0-9][0-9]*\).*/\1/p' <<<"$script")
grep -q 'key code 53' <<<"$script" || exit 1
window=$(xdotool search --onlyvisible --pid "$pid" | head -n 1)
[ -n "$window" ] || { echo "osascript: no window of process $pid" >&2; exit 1; }
xdotool windowfocus --sync "$window" key Escape
STAND_IN
chmod +x "$scratch/bin/"*
export PATH="$scratch/bin:$PATH"
start_xvfb "$scratch" "$expected_screen" || fail "no Xvfb"

export BRIMVALE_RUN_SECONDS=3
# run | build folder | environment | its exit status | what the log must say
cases=(
  "runs|build||0|checked: a run, the control having got a context"
  "cannot start|build|MESA_GL_VERSION_OVERRIDE=3.0|0|checked: no GPU here"
  "broken|broken||1|where the control got a context"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name build environment want verdict <<<"$entry"
  out="$scratch/out $name"
  status=0
  # shellcheck disable=SC2086 # the environment is one NAME=VALUE or none
  env $environment bash "$source_dir/.ci/macos-run.sh" "$scratch/$build" "$out" "$control" \
    >/dev/null || status=$?
  [ "$status" -eq "$want" ] ||
    { cat "$out/run-macos.txt" >&2; fail "$name: .ci/macos-run.sh ended with $status, not $want"; }
  grep -qF "$verdict" "$out/run-macos.txt" ||
    { cat "$out/run-macos.txt" >&2; fail "$name: the log does not say '$verdict'"; }
done

# the run's screenshot shows the triangle, the window at the screen's top left
shot="$scratch/out runs/screenshot-macos.png"
[ -s "$shot" ] || fail "the run left no screenshot"
shows_triangle "$shot" || fail "the run's screenshot shows no triangle: $seen"
echo "passed: .ci/macos-run.sh checks a run, a Mac without a GPU and a broken program"
