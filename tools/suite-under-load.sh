#!/usr/bin/env bash
# The suite on a shared, loaded machine: a maintainer's check, slow, whose
# figures are shown, never judged by a test. Each mode works on fresh clones
# of this checkout's HEAD in a temporary folder.
# Usage: tools/suite-under-load.sh together [CLONES]
#        tools/suite-under-load.sh pinned [RUNS] [TESTS]
#        tools/suite-under-load.sh ci
#   together  CLONES clones (default 4) run scripts/test.sh at once, beside
#             someone else's `sleep 600` and `Xvfb -displayfd 1 -nolisten
#             tcp -noreset`, each in a session of its own: every run must
#             pass, and both of those must still run at the end
#   pinned    on 2 cores beside 8 busy processes pinned to them, RUNS runs
#             in a row (default 5) of the tests whose names match the
#             regular expression TESTS (default: the learner-loop cases
#             that a load once broke), after a build on every core
#   ci        .ci/run from a fresh clone pinned to 2 cores, as CI starts it
#             (as root, with ../shared beside the clone when it is here)
# CORES (default 0,1) names the two cores that pinned and ci use.
# Prints each run's verdict and time, and the load average at its end.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../scripts/lib/children.sh
source "$source_dir/scripts/lib/children.sh"
mode=${1:-}
cores=${CORES:-0,1}
scratch=$(mktemp -d)
others=()
cleanup() {
  local pid
  for pid in "${others[@]}"; do child_runs "$pid" && kill -KILL -- "-$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# clone N: a fresh clone of HEAD at $scratch/clone-N, with ../shared beside
# it where this checkout has one
clone() {
  mkdir -p "$scratch/$1"
  git clone --quiet "$source_dir" "$scratch/$1/brimvale"
  [ ! -d "$source_dir/../shared" ] || ln -s "$(cd "$source_dir/../shared" && pwd)" "$scratch/$1/shared"
  echo "$scratch/$1/brimvale"
}
# in_session COMMAND...: runs it in a session of its own; sets started
in_session() {
  setsid "$@" >/dev/null 2>&1 </dev/null &
  started=$!
  others+=("$started")
}
load() { cut -d ' ' -f 1-3 /proc/loadavg; }
# failures LOG: what the failed tests said (the presets show their output),
# and the list of them
failures() {
  grep -E '^(FAILED|Failure|Expected|  Actual|Value of|benchmark failed)' "$1" | head -n 40 | sed 's/^/  /' || true
  sed -n '/The following tests FAILED/,/^Errors/p' "$1"
}

case "$mode" in
  together)
    clones=${2:-4}
    in_session sleep 600
    sleeper=$started
    in_session Xvfb -displayfd 1 -nolisten tcp -noreset
    server=$started
    runs=()
    for n in $(seq "$clones"); do
      tree=$(clone "clone-$n")
      (cd "$tree" && exec scripts/test.sh) >"$scratch/clone-$n.log" 2>&1 &
      runs+=("$!")
    done
    status=0
    start=$SECONDS
    for n in $(seq "$clones"); do
      if wait "${runs[n - 1]}"; then
        echo "clone $n: passed ($((SECONDS - start)) s, load $(load))"
      else
        status=1
        echo "clone $n: FAILED ($((SECONDS - start)) s, load $(load)):"
        failures "$scratch/clone-$n.log"
      fi
    done
    for pid in "$sleeper" "$server"; do
      if child_runs "$pid"; then
        echo "someone else's $(tr '\0' ' ' <"/proc/$pid/cmdline")runs on"
      else
        status=1
        echo "FAILED: someone else's process $pid was ended"
      fi
    done
    exit "$status" ;;
  pinned)
    runs=${2:-5}
    tests=${3:-'^learner_loop_(suite-stopped|watch|stalled-proxy)$'}
    tree=$(clone pinned)
    (cd "$tree" && scripts/deps.sh build run test >/dev/null &&
      cmake --preset default >/dev/null && cmake --build --preset default -j "$(nproc)" >/dev/null)
    for _ in $(seq 8); do
      in_session taskset -c "$cores" sh -c 'while :; do :; done'
    done
    status=0
    for n in $(seq "$runs"); do
      start=$SECONDS
      if (cd "$tree" && taskset -c "$cores" ctest --preset default -R "$tests" --output-on-failure) >"$scratch/run-$n.log" 2>&1; then
        echo "run $n: passed ($((SECONDS - start)) s, load $(load))"
      else
        status=1
        echo "run $n: FAILED ($((SECONDS - start)) s, load $(load)):"
        failures "$scratch/run-$n.log"
      fi
    done
    exit "$status" ;;
  ci)
    tree=$(clone ci)
    start=$SECONDS
    status=0
    (cd "$tree" && CI=true taskset -c "$cores" bash .ci/run) </dev/null >"$scratch/ci.log" 2>&1 || status=$?
    tail -n 20 "$scratch/ci.log"
    echo ".ci/run on 2 cores: $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)")" \
      "in $((SECONDS - start)) s, load $(load)"
    exit "$status" ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2 ;;
esac
