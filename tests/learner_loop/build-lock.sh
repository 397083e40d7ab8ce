# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# One run at a time builds in a build folder, and none waits without a
# bound: a run that finds the folder in use names the run that holds it (its
# process and command, and that it is stopped, as after Ctrl-Z), says how
# long it waits, and gives up then, naming the way out. A lock is of one
# folder alone: a run of another preset does not wait. A watch that idles
# holds none, and nothing it started holds one on.
# needs: xdotool xwd pngtopnm python3

mkdir -p "$tree/build-app"
# a run that holds build-app/ as the scripts take it, and is then stopped,
# as Ctrl-Z stops one
(cd "$tree" && exec bash -c 'source scripts/lib/build_folder.sh && take_build_lock build-app && exec sleep 600') &
holder=$!
for _ in $(seq 600); do
  [ "$(head -n 1 "$tree/build-app/.run-lock" 2>/dev/null)" = "$holder" ] &&
    [ "$(cat "/proc/$holder/comm")" = sleep ] && break
  sleep 0.1
done
end_child "$holder" STOP || fail "the run that holds build-app/ had ended"
status=0
start=$SECONDS
BRIMVALE_LOCK_WAIT_SECONDS=2 env -u DISPLAY timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
cat "$scratch/run.log"
[ "$status" -eq 1 ] || fail "behind a stopped run, run.sh ended with $status"
grep -qF "build-app/ is in use by another run: process $holder (sleep 600)" "$scratch/run.log" || fail "the holder is not named"
grep -qF "It is stopped (Ctrl-Z in its terminal)" "$scratch/run.log" || fail "the holder's stop is not named"
grep -qF "Waiting for it for up to 2 s (BRIMVALE_LOCK_WAIT_SECONDS" "$scratch/run.log" || fail "the wait's bound is not said"
grep -qF "build-app/ is still in use after 2 s. End that run (kill $holder)" "$scratch/run.log" || fail "no way out named"


# a run of another preset does not wait behind it: test.sh, its builds and
# ctest stood in for
mkdir -p "$scratch/stand-ins"
stand_in_cmake "$scratch/stand-ins"
printf '#!/bin/sh\necho "ctest stand-in: ran"\n' >"$scratch/stand-ins/ctest"
chmod +x "$scratch/stand-ins/ctest"
PATH="$scratch/stand-ins:$PATH" BRIMVALE_LOCK_WAIT_SECONDS=2 timeout 300 "$tree/scripts/test.sh" >"$scratch/test.log" 2>&1 ||
  { cat "$scratch/test.log" >&2; fail "test.sh failed beside a run that holds build-app/"; }
grep -q "in use" "$scratch/test.log" && fail "test.sh waited for a run of another build folder: $(cat "$scratch/test.log")"
end_child "$holder" KILL || fail "the stopped run had ended"

# a watch that idles holds no lock, and nothing it started holds one on: a
# run at the same time builds at once
python3 -c 'import os, sys
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' env -u DISPLAY -u WAYLAND_DISPLAY "$tree/scripts/run.sh" --watch >"$scratch/watch.log" 2>&1 &
watch_pid=$!
for _ in $(seq 3000); do
  grep -q "^== watching" "$scratch/watch.log" && break
  child_runs "$watch_pid" || break
  sleep 0.1
done
grep -q "^== watching" "$scratch/watch.log" || { cat "$scratch/watch.log" >&2; fail "the watch did not start"; }
env -u DISPLAY BRIMVALE_LOCK_WAIT_SECONDS=2 timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 ||
  { cat "$scratch/run.log" >&2; fail "a run beside an idle watch failed"; }
grep -q "in use" "$scratch/run.log" && fail "a run waited for an idle watch: $(cat "$scratch/run.log")"
child_runs "$watch_pid" || fail "the watch ended by itself"
kill -INT -- "-$watch_pid"
