#!/usr/bin/env bash
# The macOS job's run script, .ci/macos-run.sh, run here as the job runs it,
# on a private X server, with stand-ins for the macOS tools it calls:
# screencapture (a screenshot of the X screen) and osascript (System Events:
# the process with that unix id brought to the front, and Escape typed into
# its window). The program must run and end on Escape with its version
# line, and a start without OpenGL 3.3 core (Mesa capped at 3.0, as a Mac
# without a GPU offers none) must be checked as the failed start.
# Usage: macos_run_test.sh EXPECTED PROGRAM SHADER_DIR SOURCE_DIR
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
shader_dir=$3
source_dir=$4
# shellcheck source=../../tools/headless_x.sh
source "$source_dir/tools/headless_x.sh"

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

mkdir -p "$scratch/bin" "$scratch/build"
cp "$program" "$scratch/build/Brimvale_Shaders"
cp "$shader_dir/$expected_vertex_file" "$shader_dir/$expected_fragment_file" "$scratch/build/"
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
# run | environment | what the log must say it checked
cases=(
  "runs||checked: a run, ended with Escape (exit status 0)"
  "cannot start|MESA_GL_VERSION_OVERRIDE=3.0|checked: the failed start of a Mac without a GPU"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name environment verdict <<<"$entry"
  out="$scratch/out $name"
  # shellcheck disable=SC2086 # the environment is one NAME=VALUE or none
  if ! env $environment bash "$source_dir/.ci/macos-run.sh" "$scratch/build" "$out" >/dev/null; then
    cat "$out/run-macos.txt" >&2
    fail "$name: .ci/macos-run.sh failed"
  fi
  grep -qF "$verdict" "$out/run-macos.txt" ||
    { cat "$out/run-macos.txt" >&2; fail "$name: the log does not say '$verdict'"; }
done
grep -qE '^[0-9]+\.[0-9]+' "$scratch/out runs/run-macos.txt" || fail "the run's log has no version line"
[ -s "$scratch/out runs/screenshot-macos.png" ] || fail "the run left no screenshot"
echo "passed: .ci/macos-run.sh checks a run and a failed start"
