# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# scripts/run.sh with DISPLAY naming no server, and headless without OpenGL
# 3.3 core, says why, ends non-zero, and leaves no screenshot of an earlier
# run
# needs: xdotool xwd pngtopnm

# a display number no server has
number=93
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
status=0
env -u WAYLAND_DISPLAY DISPLAY=":$number" timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
cat "$scratch/run.log"
[ "$status" -eq 255 ] || fail "with DISPLAY=:$number scripts/run.sh ended with $status, wanted 255"
grep -q "DISPLAY is set to ':$number', but no X server answers there" "$scratch/run.log" ||
  fail "no word of the display that does not answer"

echo "an earlier run's picture" >"$tree/build-app/screenshot.png"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY MESA_GL_VERSION_OVERRIDE=3.0 timeout 300 "$tree/scripts/run.sh" \
  >"$scratch/run.log" 2>&1 || status=$?
cat "$scratch/run.log"
[ "$status" -eq 255 ] || fail "without GL 3.3 core scripts/run.sh ended with $status, wanted 255"
grep -q 'may not offer OpenGL 3.3 core' "$scratch/run.log" || fail "no word of the driver"
grep -q 'glxinfo -B' "$scratch/run.log" || fail "no way to check the driver named"
grep -q 'No screenshot' "$scratch/run.log" || fail "no word that there is no screenshot"
[ ! -e "$tree/build-app/screenshot.png" ] || fail "the earlier run's screenshot is still there"
