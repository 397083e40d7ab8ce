# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# scripts/run.sh in a Wayland session without X (a headless sway): with a GLFW
# that speaks Wayland the program runs there; with an X11-only one it says why
# it cannot, and the way out it names, scripts/run.sh --glfw34, runs there; a
# WAYLAND_DISPLAY that names no socket is named
# needs: sway

# sway as the desktop's compositor (GLFW 3.4 cannot start without a seat),
# without XWayland
# shellcheck source=../../tools/headless_sway.sh
source "$source_dir/tools/headless_sway.sh"
# sway, as nobody when root, must reach its folder
chmod 755 "$scratch"
mkdir "$scratch/sway"
start_sway "$scratch/sway" "$expected_title" "$expected_screen" || fail "sway did not start"
runtime="$scratch/sway/runtime"
wayland=(env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-1)

# runs scripts/run.sh "$@" without a display, as over SSH to a Wayland
# desktop: its compositor's socket is in XDG_RUNTIME_DIR as wayland-0. The
# run must still use its virtual X display: a screenshot, and an end by itself.
headless_beside_a_compositor() {
  ln -sf wayland-1 "$runtime/wayland-0"
  rm -f "$tree"/build-app*/screenshot.png
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" timeout 300 \
    "$tree/scripts/run.sh" "$@" >"$scratch/run.log" 2>&1 || status=$?
  rm -f "$runtime/wayland-0"
  cat "$scratch/run.log"
  [ "$status" -eq 0 ] || fail "headless beside a compositor, scripts/run.sh $* ended with $status"
  ls "$tree"/build-app*/screenshot.png >/dev/null 2>&1 ||
    fail "headless beside a compositor, scripts/run.sh $* took no screenshot"
}

# what the installed GLFW speaks, as its own version string says
glfw=$(python3 -c 'import ctypes, sys
glfw = ctypes.CDLL(sys.argv[1])
glfw.glfwGetVersionString.restype = ctypes.c_char_p
print(glfw.glfwGetVersionString().decode())' "$(pkg-config --variable=libdir glfw3)/libglfw.so.3")
echo "the installed GLFW: $glfw"
if [[ $glfw == *Wayland* ]]; then
  # it runs natively there, and closing its window ends the run with 0
  run_on_sway "${wayland[@]}" "$tree/scripts/run.sh"
  headless_beside_a_compositor
else
  status=0
  "${wayland[@]}" timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
  cat "$scratch/run.log"
  [ "$status" -eq 255 ] || fail "scripts/run.sh ended with $status, wanted the program's 255"
  grep -q 'Only WAYLAND_DISPLAY is set, not DISPLAY' "$scratch/run.log" || fail "no reason given"
  grep -q 'speaks only X11' "$scratch/run.log" || fail "no word of what GLFW speaks"
  grep -q 'libglfw3-wayland' "$scratch/run.log" || fail "no way out named"
  grep -q 'scripts/run.sh --glfw34' "$scratch/run.log" || fail "scripts/run.sh --glfw34 not named"
  grep -q 'glxinfo' "$scratch/run.log" && fail "advice that needs X follows"
  # the way out named, to the end
  if [ -n "$glfw_source" ]; then
    run_on_sway "${wayland[@]}" FETCHCONTENT_SOURCE_DIR_GLFW="$glfw_source" \
      "$tree/scripts/run.sh" --glfw34
    FETCHCONTENT_SOURCE_DIR_GLFW="$glfw_source" headless_beside_a_compositor --glfw34
  fi
fi

status=0
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=no-such-socket \
  timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
cat "$scratch/run.log"
[ "$status" -eq 255 ] || fail "with no socket scripts/run.sh ended with $status, wanted 255"
grep -q "there is no Wayland socket at $runtime/no-such-socket" "$scratch/run.log" ||
  fail "no word of the missing socket"
