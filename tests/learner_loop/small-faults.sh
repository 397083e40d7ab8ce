# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, expected_*
# Smaller faults of a learner's, each with the message it needs: a shader
# file deleted (the build would fail on copying it) is named; two runs at
# once in a fresh checkout both build, one after the other; a checkout that
# cannot be written to is called read-only (tried as nobody, since root may
# write anywhere).
# needs: xdotool xwd pngtopnm setpriv

mv "$tree/shaders/$fragment_shader_file" "$scratch/kept.fs"
status=0
env -u DISPLAY timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
mv "$scratch/kept.fs" "$tree/shaders/$fragment_shader_file"
[ "$status" -ne 0 ] || fail "a run without shaders/$fragment_shader_file went on"
grep -q "shaders/$fragment_shader_file is missing" "$scratch/run.log" ||
  fail "the missing shader is not named: $(cat "$scratch/run.log")"

# two at once, in a folder never built
for run in 1 2; do
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 "$tree/scripts/run.sh" >"$scratch/run$run.log" 2>&1 &
  eval "run$run=\$!"
done
status1=0 status2=0
wait "$run1" || status1=$?
wait "$run2" || status2=$?
[ "$status1" -eq 0 ] && [ "$status2" -eq 0 ] ||
  { cat "$scratch/run1.log" "$scratch/run2.log" >&2; fail "two runs at once ended with $status1 and $status2"; }
grep -q "build-app/ is in use by another run" "$scratch/run1.log" "$scratch/run2.log" ||
  fail "neither run waited for the other"

if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  chmod -R a+rX,go-w "$tree"
  run_as_nobody
  [ "$status" -ne 0 ] || fail "a run in a checkout it cannot write went on"
  grep -q "is read-only, and the build is made inside it" "$scratch/run.log" ||
    fail "no word of the read-only checkout: $(cat "$scratch/run.log")"
fi
