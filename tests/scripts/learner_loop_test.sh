#!/usr/bin/env bash
# What a learner does with a fresh copy of the project, tried on a scratch
# copy in a folder whose name has spaces:
#   edit-and-run  scripts/run.sh shows an edited shader, and the diagnostic
#                 of a shader broken on purpose, on the next run
#   multi-config  with a multi-config generator (Ninja Multi-Config, as
#                 Visual Studio), the copies beside Release/ and Debug/
#                 executables follow an edit, and a file moved back
#   wayland-only  scripts/run.sh in a Wayland session without X (a headless
#                 Weston) with an X11-only GLFW, and with a WAYLAND_DISPLAY
#                 that names no socket, says why it cannot run
#   failed-start  scripts/run.sh with DISPLAY naming no server, and headless
#                 without OpenGL 3.3 core, says why, ends non-zero, and
#                 leaves no screenshot of an earlier run
#   no-apt        scripts/run.sh where everything is installed but there is
#                 no apt-get or dpkg (another distribution) runs the program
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

    shipped=$(pixel "$tree/build-app/screenshot.png" 400 350)

    cp -p "$fragment" "$scratch/backup.fs"
    sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$fragment"
    grep -q 'fragColor = vec4(1.0);' "$fragment" || fail "the edit did not apply"
    run_headless
    seen=$(pixel "$tree/build-app/screenshot.png" 400 350)
    [ "$seen" = "255 255 255" ] || fail "after the edit to white the centre is $seen"

    # the backup moved back is older than the copy the build made
    mv "$scratch/backup.fs" "$fragment"
    touch -d '2 days ago' "$fragment"
    run_headless
    seen=$(pixel "$tree/build-app/screenshot.png" 400 350)
    [ "$seen" = "$shipped" ] || fail "with the shipped shader moved back the centre is $seen, not $shipped"

    sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(vertexColor, 1.0)/' "$fragment"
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
    cp -p "$fragment" "$scratch/backup.fs"
    echo "// edited" >>"$fragment"
    for config in Release Debug; do
      cmake --build "$build" --config "$config" >/dev/null
      cmp "$fragment" "$build/$config/Brimvale_Shaders_shader.fs" ||
        fail "the copy in $config/ did not follow the edit"
    done
    # moved back, older than the copies
    mv "$scratch/backup.fs" "$fragment"
    touch -d '2 days ago' "$fragment"
    for config in Release Debug; do
      cmake --build "$build" --config "$config" >/dev/null
      cmp "$fragment" "$build/$config/Brimvale_Shaders_shader.fs" ||
        fail "the copy in $config/ did not follow the file moved back"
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
    [ "$status" -eq 255 ] || fail "scripts/run.sh ended with $status, wanted the program's 255"
    grep -q 'Only WAYLAND_DISPLAY is set, not DISPLAY' "$scratch/run.log" || fail "no reason given"
    grep -q 'libglfw3-wayland' "$scratch/run.log" || fail "no way out named"

    status=0
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=no-such-socket \
      "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
    cat "$scratch/run.log"
    [ "$status" -eq 255 ] || fail "with no socket scripts/run.sh ended with $status, wanted 255"
    grep -q "there is no Wayland socket at $runtime/no-such-socket" "$scratch/run.log" ||
      fail "no word of the missing socket"
    ;;

  failed-start)
    # a display number no server has
    number=93
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
    status=0
    env -u WAYLAND_DISPLAY DISPLAY=":$number" "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
    cat "$scratch/run.log"
    [ "$status" -eq 255 ] || fail "with DISPLAY=:$number scripts/run.sh ended with $status, wanted 255"
    grep -q "DISPLAY is set to ':$number', but no X server answers there" "$scratch/run.log" ||
      fail "no word of the display that does not answer"

    echo "an earlier run's picture" >"$tree/build-app/screenshot.png"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY MESA_GL_VERSION_OVERRIDE=3.0 "$tree/scripts/run.sh" \
      >"$scratch/run.log" 2>&1 || status=$?
    cat "$scratch/run.log"
    [ "$status" -eq 255 ] || fail "without GL 3.3 core scripts/run.sh ended with $status, wanted 255"
    grep -q 'may not offer OpenGL 3.3 core' "$scratch/run.log" || fail "no word of the driver"
    grep -q 'glxinfo -B' "$scratch/run.log" || fail "no way to check the driver named"
    grep -q 'No screenshot' "$scratch/run.log" || fail "no word that there is no screenshot"
    [ ! -e "$tree/build-app/screenshot.png" ] || fail "the earlier run's screenshot is still there"
    ;;

  no-apt)
    # every command of this machine but the Debian package tools
    farm="$scratch/bin"
    mkdir -p "$farm"
    IFS=: read -r -a path_dirs <<<"$PATH"
    for dir in "${path_dirs[@]}"; do
      for command in "$dir"/*; do
        name=${command##*/}
        case "$name" in apt* | dpkg*) continue ;; esac
        [ -e "$farm/$name" ] || ln -s "$command" "$farm/$name"
      done
    done
    PATH="$farm" command -v apt-get >/dev/null && fail "apt-get is still on PATH"
    env -u DISPLAY -u WAYLAND_DISPLAY PATH="$farm" "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || {
      cat "$scratch/run.log" >&2
      fail "scripts/run.sh failed without apt-get and dpkg"
    }
    [ -s "$tree/build-app/screenshot.png" ] || fail "no screenshot"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "passed: $case_name"
