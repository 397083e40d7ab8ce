# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# scripts/test.sh ends with the test runner's verdict, as CI reads it: its
# status when tests fail, 0 when they pass. The real suite would run inside
# itself here, so stand-ins take the builds' and ctest's places: cmake does
# nothing for a preset's configure and build (and answers --list-presets as
# itself), and ctest says it ran and ends with the status it is given. It is
# run through the test preset, whose environment and output the suite's
# verdict depends on: another way of calling it fails.
# needs:

mkdir -p "$scratch/stand-ins"
stand_in_cmake "$scratch/stand-ins"
cat >"$scratch/stand-ins/ctest" <<'STAND_IN'
#!/usr/bin/env bash
[ "${1:-}" = --preset ] && [ "${2:-}" = default ] || { echo "ctest stand-in: not run with --preset default: $*"; exit 99; }
echo "ctest stand-in: ending with $BRIMVALE_CTEST_STATUS"
exit "$BRIMVALE_CTEST_STATUS"
STAND_IN
chmod +x "$scratch/stand-ins/"*

# what ctest ends with | what test.sh must end with
for entry in "8 8" "0 0"; do
  read -r given wanted <<<"$entry"
  status=0
  PATH="$scratch/stand-ins:$PATH" BRIMVALE_CTEST_STATUS=$given "$tree/scripts/test.sh" \
    >"$scratch/test.log" 2>&1 || status=$?
  grep -q "ctest stand-in: ending with $given" "$scratch/test.log" ||
    { cat "$scratch/test.log" >&2; fail "test.sh did not run ctest"; }
  [ "$status" -eq "$wanted" ] ||
    { cat "$scratch/test.log" >&2; fail "with ctest ending with $given, test.sh ended with $status, not $wanted"; }
  grep -q "^Left out on this machine" "$scratch/test.log" || fail "test.sh did not say what it left out"
done
