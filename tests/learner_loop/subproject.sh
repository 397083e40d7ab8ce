# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# added with add_subdirectory, the project builds the program and leaves the
# parent's install prefix, build type and packaging alone
# needs:

parent="$scratch/parent"
mkdir -p "$parent"
cat >"$parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(parent LANGUAGES C CXX)
add_subdirectory("$tree" brimvale)
CMAKE
cmake -S "$parent" -B "$parent/build" >"$scratch/configure.log" 2>&1 || {
  cat "$scratch/configure.log" >&2
  fail "configure of the parent failed"
}
cache="$parent/build/CMakeCache.txt"
grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr/local' "$cache" ||
  fail "the parent's install prefix was changed: $(grep CMAKE_INSTALL_PREFIX: "$cache")"
grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$cache" ||
  fail "the parent's build type was set: $(grep CMAKE_BUILD_TYPE: "$cache")"
[ ! -e "$parent/build/CPackConfig.cmake" ] || fail "the parent's build got a CPack configuration"
cmake --build "$parent/build" -j 4 >"$scratch/build.log" 2>&1 || {
  tail -n 30 "$scratch/build.log" >&2
  fail "the build failed"
}
[ -x "$parent/build/brimvale/Brimvale_Shaders" ] || fail "no program built"
[ -z "$(find "$parent/build" -name 'unit_tests' -o -name 'e2e_tests')" ] || fail "tests were built"
