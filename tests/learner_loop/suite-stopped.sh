# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# Ctrl-C, a closed terminal or a kill during scripts/test.sh ends, within
# seconds, everything the suite started, in its session or in one of its
# own (as the learner-loop runs are), its Xvfbs among them (an Xvfb only
# resets on a hang-up), and leaves nothing in the temporary folder. The real
# suite would run inside itself, so a stand-in ctest starts what it starts:
# an Xvfb, a run in a session of its own, temporary files; cmake does
# nothing for the builds. What the stand-ins start carries this case's mark,
# which tells them from anyone else's Xvfb and sleep.
# needs: Xvfb python3

mkdir -p "$scratch/stand-ins" "$scratch/tmp"
stand_in_cmake "$scratch/stand-ins"
cat >"$scratch/stand-ins/ctest" <<'STAND_IN'
#!/usr/bin/env bash
mktemp -d >/dev/null
mktemp >/dev/null
display=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -noreset 3>"$display" 2>/dev/null &
setsid sleep 600 &
# started once both run, however slow the machine: a stop before then
# would be a stop of a suite that had not yet started them
sleeper=$!
until [ -s "$display" ] && [ "$(cat "/proc/$sleeper/comm" 2>/dev/null)" = sleep ]; do sleep 0.1; done
echo "ctest stand-in: started"
sleep 600
STAND_IN
chmod +x "$scratch/stand-ins/"*

# started_by_run: the case's processes but test.sh itself, without a helper
# of its own, which would carry the mark too
started_by_run() {
  local pid
  for pid in $(case_processes); do [ "$pid" = "$run" ] || echo "$pid"; done
}

# what the stop is | how it is sent: to the run's process group, as a
# terminal sends Ctrl-C and its hang-up, or to test.sh alone
for entry in "INT group" "HUP group" "TERM test.sh"; do
  read -r signal whom <<<"$entry"
  rm -rf "${scratch:?}/tmp/"*
  # emptied here: the run opens its log only once it has started, and the
  # last run's log must not pass for its start
  : >"$scratch/test.log"
  # in a session of its own, as at a terminal: Ctrl-C heard (a background
  # job of a script would start with it ignored)
  PATH="$scratch/stand-ins:$PATH" TMPDIR="$scratch/tmp" python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$tree/scripts/test.sh" >"$scratch/test.log" 2>&1 &
  run=$!
  started=0
  for started in $(seq 600); do
    grep -q "ctest stand-in: started" "$scratch/test.log" && break
    sleep 0.1
  done
  grep -q "ctest stand-in: started" "$scratch/test.log" || { cat "$scratch/test.log" >&2; fail "no suite started"; }
  child_runs "$run" || { cat "$scratch/test.log" >&2; fail "test.sh had ended before the $signal"; }
  if [ "$whom" = group ]; then kill -s "$signal" -- "-$run"; else kill -s "$signal" "$run"; fi
  # what the run started ends within 10 s, or 10 times this machine's start
  # of the suite where that is longer (a loaded machine); and the run itself
  # as soon as they are gone: within 5 s, or 5 times the start
  bound=$((started * 10 > 100 ? started * 10 : 100))
  for _ in $(seq "$bound"); do
    [ -z "$(started_by_run)" ] && break
    sleep 0.1
  done
  bound=$((started * 5 > 50 ? started * 5 : 50))
  for _ in $(seq "$bound"); do
    child_runs "$run" || break
    sleep 0.1
  done
  child_runs "$run" && [ -z "$(started_by_run)" ] &&
    fail "$signal to the $whom: test.sh ran on $((bound / 10)) s after all it started had ended"
  left=$(case_processes)
  if [ -n "$left" ]; then
    # shellcheck disable=SC2086 # a list of process numbers
    left=$(ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" || true)
    end_marked "$case_mark"
    fail "$signal to the $whom left running: $left"
  fi
  [ -z "$(ls -A "$scratch/tmp")" ] || fail "$signal to the $whom left in the temporary folder: $(ls -A "$scratch/tmp")"
done
