# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# GLFW built here without Wayland's development files is built for X11
# alone, and the program runs
# needs: glfw-source Xvfb xdotool

[ -n "$glfw_source" ] || fail "no GLFW source folder given"
# every command but wayland-scanner, and no pkg-config modules at all
farm="$scratch/bin"
link_commands_but "$farm" wayland-scanner
mkdir "$scratch/no-modules"
env PATH="$farm" PKG_CONFIG_LIBDIR="$scratch/no-modules" cmake -S "$tree" -B "$tree/build" \
  -DFETCHCONTENT_SOURCE_DIR_GLFW="$glfw_source" >"$scratch/configure.log" 2>&1 || {
  cat "$scratch/configure.log" >&2
  fail "configure failed without Wayland's development files"
}
grep -q "GLFW: built for X11 alone" "$scratch/configure.log" || {
  cat "$scratch/configure.log" >&2
  fail "no word that GLFW is built for X11 alone"
}
env PATH="$farm" cmake --build "$tree/build" -j 4 >"$scratch/build.log" 2>&1 || {
  tail -n 30 "$scratch/build.log" >&2
  fail "the build failed"
}
run_on_xvfb "$tree/build"
