# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# scripts/run.sh finds its checkout however it is started: through a
# symbolic link from another folder (~/bin/brun), and by a path that begins
# with a dash (bash -- -proj/scripts/run.sh); and under sh it says to run it
# with bash.
# needs: xdotool xwd pngtopnm

mkdir -p "$scratch/bin" "$scratch/elsewhere"
ln -s "$tree/scripts/run.sh" "$scratch/bin/brun"
rm -f "$tree/build-app/screenshot.png"
status=0
(cd "$scratch/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 "$scratch/bin/brun") \
  >"$scratch/run.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/run.log" >&2; fail "started through a link, run.sh ended with $status"; }
[ -s "$tree/build-app/screenshot.png" ] || fail "started through a link, run.sh took no screenshot"

mv "$tree" "$scratch/-proj"
tree="$scratch/-proj"
status=0
(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 bash -- -proj/scripts/run.sh) \
  >"$scratch/run.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/run.log" >&2; fail "as bash -- -proj/scripts/run.sh, it ended with $status"; }

status=0
sh "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
[ "$status" -eq 2 ] && grep -q "run it with bash" "$scratch/run.log" ||
  fail "under sh, run.sh ended with $status: $(cat "$scratch/run.log")"
