#!/usr/bin/env bash
# A user's own build, as configure leaves it: the plain build and the app
# preset (scripts/run.sh) show warnings but compile without -Werror or /WX,
# which the ci preset has (read from the compile commands); the plain build,
# given no build type, really compiles optimised and with debug information,
# as configure says; and it installs into a folder of its own, never into
# /usr/local, since the program is a folder that runs as it is.
# Usage: user_build_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# the compile command of src/main.cpp in a build configured with "$@"
main_command() {
  local build=$1
  shift
  cmake -S "$source_dir" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$scratch/configure.log" 2>&1 || {
    cat "$scratch/configure.log" >&2
    fail "configure with $* failed"
  }
  python3 - "$build/compile_commands.json" <<'PY'
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("src/main.cpp"):
        print(entry.get("command") or " ".join(entry["arguments"]))
PY
}

for build in plain app; do
  options=()
  [ "$build" = app ] && options=(--preset app)
  command=$(main_command "$scratch/$build" "${options[@]}")
  [ -n "$command" ] || fail "$build: no compile command for src/main.cpp"
  [[ " $command " == *" -Wall "* ]] || fail "$build: warnings are not on: $command"
  [[ " $command " == *" -Werror "* || " $command " == *" /WX "* ]] &&
    fail "$build: a warning would fail the build: $command"
  if [ "$build" = plain ]; then
    # what configure says of the build type is what the compiler is given
    grep -q "building RelWithDebInfo" "$scratch/configure.log" ||
      fail "plain: configure does not say it builds RelWithDebInfo"
    [[ " $command " == *" -O2 "* && " $command " == *" -g "* ]] ||
      fail "plain: configure says RelWithDebInfo, but src/main.cpp is compiled with: $command"
  fi
done
command=$(main_command "$scratch/ci" --preset ci)
[[ " $command " == *" -Werror "* ]] || fail "ci: warnings are not errors: $command"

# where `cmake --install` without --prefix puts it
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$scratch/plain/CMakeCache.txt")
[ "$prefix" = "$scratch/plain/install" ] || fail "a plain build installs into '$prefix', not its own install/"
echo "passed: warnings are errors in the ci preset alone, and a plain build installs into its folder"
