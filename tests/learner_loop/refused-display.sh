# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# An X server that refuses the program (it asks for a cookie the session
# does not have, as after sudo or su) is told from one that is not there:
# scripts/run.sh names the authorization, XAUTHORITY and xauth. A watch on
# either says so at once and ends, rather than watching on a display where
# no start can show.
# needs: Xvfb xauth xwininfo xdotool

# a server that takes only clients with its cookie
number=94
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
xauth -f "$scratch/cookie" add ":$number" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
Xvfb ":$number" -auth "$scratch/cookie" -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 600); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
: >"$scratch/no-cookie"
status=0
env -u WAYLAND_DISPLAY DISPLAY=":$number" XAUTHORITY="$scratch/no-cookie" timeout 300 "$tree/scripts/run.sh" \
  >"$scratch/run.log" 2>&1 || status=$?
cat "$scratch/run.log"
[ "$status" -eq 255 ] || fail "refused by the X server, scripts/run.sh ended with $status, wanted 255"
grep -q "an X server answers there, but it refuses this program" "$scratch/run.log" ||
  fail "no word that the server refuses"
grep -q "no X server answers there" "$scratch/run.log" && fail "a refusal taken for no server"
grep -q "$scratch/no-cookie (XAUTHORITY)" "$scratch/run.log" || fail "XAUTHORITY not named"
grep -q "xauth list" "$scratch/run.log" || fail "xauth not named"

# the watch, on the refusing server and on one that is not there
for entry in "refuses|:$number|an X server answers there, but it refuses this program" \
  "is not there|:$((number + 100))|but no X server answers there"; do
  IFS='|' read -r what display said <<<"$entry"
  status=0
  env -u WAYLAND_DISPLAY DISPLAY="$display" XAUTHORITY="$scratch/no-cookie" timeout 300 "$tree/scripts/run.sh" --watch \
    >"$scratch/watch.log" 2>&1 </dev/null || status=$?
  [ "$status" -eq 1 ] || { cat "$scratch/watch.log" >&2; fail "a watch where the X server $what ended with $status"; }
  grep -q "The watch cannot show the program on DISPLAY '$display'" "$scratch/watch.log" &&
    grep -q "$said" "$scratch/watch.log" || fail "a watch where the X server $what: $(cat "$scratch/watch.log")"
done
