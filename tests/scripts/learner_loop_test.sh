#!/usr/bin/env bash
# What a learner does with a fresh copy of the project, tried on a scratch
# copy in a folder whose name has spaces:
#   edit-and-run  scripts/run.sh shows an edited shader, and the diagnostic
#                 of a shader broken on purpose, on the next run
#   multi-config  with a multi-config generator (Ninja Multi-Config, as
#                 Visual Studio), the copies beside Release/ and Debug/
#                 executables follow an edit
#   wayland-only  scripts/run.sh in a Wayland session without X (a headless
#                 Weston) says why it cannot run and what to do
# Usage: learner_loop_test.sh CASE SOURCE_DIR
set -euo pipefail
case_name=$1
source_dir=$2

scratch=$(mktemp -d)
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
tree="$scratch/my project (copy)"
mkdir -p "$tree"
for entry in CMakeLists.txt CMakePresets.json cmake packaging scripts shaders src third_party; do
  cp -r "$source_dir/$entry" "$tree/"
done
fragment="$tree/shaders/Brimvale_Shaders_shader.fs"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# "r g b" of one pixel of a PNG
pixel() {
  pngtopnm "$1" | pnmcut -left "$2" -top "$3" -width 1 -height 1 | pnmtoplainpnm |
    tail -n +4 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# runs scripts/run.sh headless; its output in $scratch/run.log
run_headless() {
  if ! env -u DISPLAY -u WAYLAND_DISPLAY "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1; then
    cat "$scratch/run.log" >&2
    fail "scripts/run.sh failed"
  fi
}

case "$case_name" in
  edit-and-run)
    run_headless
    # the triangle's centre mixes its three corners
    [ "$(pixel "$tree/build-app/screenshot.png" 400 350)" != "255 255 255" ] ||
      fail "the shipped shaders drew white"

    sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$fragment"
    grep -q 'fragColor = vec4(1.0);' "$fragment" || fail "the edit did not apply"
    run_headless
    seen=$(pixel "$tree/build-app/screenshot.png" 400 350)
    [ "$seen" = "255 255 255" ] || fail "after the edit to white the centre is $seen"

    sed -i 's/fragColor = vec4(1.0);/fragColor = vec4(1.0)/' "$fragment"
    run_headless
    grep -q '^ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT$' "$scratch/run.log" || {
      cat "$scratch/run.log" >&2
      fail "a broken fragment shader gave no compile diagnostic"
    }
    seen=$(pixel "$tree/build-app/screenshot.png" 400 350)
    [ "$seen" = "51 76 76" ] || fail "with a broken shader the centre is $seen, not background"
    ;;

  multi-config)
    build="$tree/build multi"
    cmake -S "$tree" -B "$build" -G "Ninja Multi-Config" \
      -DBRIMVALE_BUILD_TESTS=OFF -DBRIMVALE_BUILD_BENCH=OFF >/dev/null
    for config in Release Debug; do
      cmake --build "$build" --config "$config" >/dev/null
      [ -x "$build/$config/Brimvale_Shaders" ] || fail "no $config/Brimvale_Shaders"
      cmp "$fragment" "$build/$config/Brimvale_Shaders_shader.fs" ||
        fail "$config/ holds no copy of the fragment shader"
    done
    echo "// edited" >>"$fragment"
    for config in Release Debug; do
      cmake --build "$build" --config "$config" >/dev/null
      cmp "$fragment" "$build/$config/Brimvale_Shaders_shader.fs" ||
        fail "the copy in $config/ did not follow the edit"
    done
    ;;

  wayland-only)
    runtime="$scratch/runtime"
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=brimvale-test \
      --idle-time=0 >"$scratch/weston.log" 2>&1 &
    weston_pid=$!
    for _ in $(seq 100); do
      [ -S "$runtime/brimvale-test" ] && break
      kill -0 "$weston_pid" 2>/dev/null || { cat "$scratch/weston.log" >&2; fail "weston ended"; }
      sleep 0.1
    done
    [ -S "$runtime/brimvale-test" ] || fail "weston made no socket in 10 s"

    status=0
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=brimvale-test \
      "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
    cat "$scratch/run.log"
    if ldd "$tree/build-app/Brimvale_Shaders" | grep -q libwayland-client; then
      fail "this GLFW speaks Wayland; the test expects Debian's X11-only libglfw3"
    fi
    [ "$status" -eq 1 ] || fail "scripts/run.sh ended with $status, wanted 1"
    grep -q 'Wayland session without X' "$scratch/run.log" || fail "no reason given"
    grep -q 'libglfw3-wayland' "$scratch/run.log" || fail "no way out named"
    # the reason holds: the program itself cannot start there
    status=0
    (cd "$tree/build-app" && env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=brimvale-test \
      timeout 20 ./Brimvale_Shaders >/dev/null 2>&1) || status=$?
    [ "$status" -eq 255 ] || fail "the program itself ended with $status under Wayland, not 255"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "passed: $case_name"
