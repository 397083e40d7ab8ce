# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# A build folder that CMake cannot use as it is: scripts/run.sh says so and
# starts it afresh, for a checkout moved after a build, a compiler removed
# after it, and a generator whose tool is missing (CMAKE_GENERATOR=Ninja
# where there is no ninja, then unset). A folder of another user's is named,
# with the way out.
# needs: xdotool xwd pngtopnm

run_headless
# the checkout moved
mv "$tree" "$tree moved"
tree="$tree moved"
run_headless
grep -q "build-app/ cannot be used as it is: it was made for .*, and the checkout is now at" "$scratch/run.log" ||
  fail "no word of the moved checkout: $(head -n 3 "$scratch/run.log")"

# the compiler it was made with removed
mkdir -p "$scratch/compiler"
ln -s "$(command -v c++)" "$scratch/compiler/c++"
ln -s "$(command -v cc)" "$scratch/compiler/cc"
rm -rf "$tree/build-app"
CC="$scratch/compiler/cc" CXX="$scratch/compiler/c++" run_headless
rm -rf "$scratch/compiler"
run_headless
grep -q "the compiler it was made with, $scratch/compiler/c++, is not there any more" "$scratch/run.log" ||
  fail "no word of the compiler gone: $(head -n 3 "$scratch/run.log")"

# Ninja asked for where there is none: configure fails, and the next run,
# without CMAKE_GENERATOR, starts afresh
link_commands_but "$scratch/no-ninja" ninja 'ninja-*'
rm -rf "$tree/build-app"
status=0
CMAKE_GENERATOR=Ninja PATH="$scratch/no-ninja" timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 ||
  status=$?
[ "$status" -ne 0 ] || fail "configure for Ninja without ninja went on"
run_headless
grep -q "the build tool of its generator (Ninja) is not there" "$scratch/run.log" ||
  fail "no word of the missing build tool: $(head -n 3 "$scratch/run.log")"

# a folder of another user's (made by sudo scripts/run.sh): named, as root
# runs this, by giving it to nobody and running as that user
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  chmod -R a+rX "$tree"
  chmod a+w "$tree"
  chown -R root "$tree/build-app"
  chown nobody "$tree/build-app"
  run_as_nobody
  [ "$status" -ne 0 ] || fail "a run in a folder of root's went on"
  grep -q "build-app/ holds files of root's, not yours (nobody)" "$scratch/run.log" ||
    fail "no word of the folder's owner: $(cat "$scratch/run.log")"
  grep -qF "sudo chown -R nobody:" "$scratch/run.log" || fail "no way out named"
fi
