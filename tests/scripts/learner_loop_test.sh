#!/usr/bin/env bash
# What a learner does with a fresh copy of the project, tried on a scratch
# copy in a folder whose name has spaces:
#   edit-and-run      scripts/run.sh shows an edited shader, and the
#                     diagnostic of a shader broken on purpose, on the next run
#   ide-build         as an IDE builds: one configure, then only builds
#                     (Unix Makefiles, and Ninja Multi-Config as Visual Studio);
#                     the copies beside the executables follow an edit and a
#                     file moved back with an older date
#   wayland-only      scripts/run.sh in a Wayland session without X (a headless
#                     sway): with a GLFW that speaks Wayland the program runs
#                     there; with an X11-only one it says why it cannot, and
#                     the way out it names, scripts/run.sh --glfw34, runs
#                     there; a WAYLAND_DISPLAY that names no socket is named
#   failed-start      scripts/run.sh with DISPLAY naming no server, and headless
#                     without OpenGL 3.3 core, says why, ends non-zero, and
#                     leaves no screenshot of an earlier run
#   no-apt            scripts/run.sh where everything is installed but there is
#                     no apt-get or dpkg (another distribution) runs the program
#   no-network        no GLFW installed and no way to download it: configure
#                     stops with one message that says what to install
#   no-wayland-files  GLFW 3.4 built here without Wayland's development files
#                     is built for X11 alone, and the program runs
#   target-alone      as an IDE's Run/F5 or `cmake --build B --target
#                     Brimvale_Shaders` builds, the program's target alone in a
#                     fresh folder: the shader copies come with it, and follow
#                     an edit at the next such build
#   subproject        added with add_subdirectory, the project builds the
#                     program and leaves the parent's install prefix, build
#                     type and packaging alone
# Usage: learner_loop_test.sh CASE SOURCE_DIR [GLFW_SOURCE_DIR]
# (GLFW_SOURCE_DIR, an unpacked GLFW 3.4, for the cases that build it)
set -euo pipefail
case_name=$1
source_dir=$2
glfw_source=${3:-}

scratch=$(mktemp -d)
xvfb_pid=
sway_pid=
cleanup() {
  local pid
  for pid in "$sway_pid" "$xvfb_pid"; do
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  done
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
  if ! env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1; then
    cat "$scratch/run.log" >&2
    fail "scripts/run.sh failed"
  fi
}

# a farm of every command on PATH but those whose names match a pattern given
link_commands_but() {
  local farm=$1 dir command name pattern
  shift
  mkdir -p "$farm"
  IFS=: read -r -a path_dirs <<<"$PATH"
  for dir in "${path_dirs[@]}"; do
    for command in "$dir"/*; do
      # an empty folder on PATH gives its pattern back
      [ -e "$command" ] || continue
      name=${command##*/}
      for pattern in "$@"; do
        # shellcheck disable=SC2053
        [[ $name == $pattern ]] && continue 2
      done
      [ -e "$farm/$name" ] || ln -s "$command" "$farm/$name"
    done
  done
}

# the program of build folder $1 on a private Xvfb: its window shows, and
# Escape ends it with 0
run_on_xvfb() {
  local program_dir=$1
  # -noreset: each xwininfo below is a client, and when the last one leaves, the
  # server resets, which a program connecting just then does not survive
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || fail "Xvfb gave no display number in 30 s"
  export DISPLAY=":$(head -n 1 "$scratch/display")"
  (cd "$program_dir" && exec ./Brimvale_Shaders >"$scratch/out.txt" 2>"$scratch/err.txt") &
  local program=$! status=0
  # mapped, not only named: a key sent before the map reaches no window
  for _ in $(seq 300); do
    xwininfo -name Brimvale_Shaders 2>/dev/null | grep -q IsViewable && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  if ! xwininfo -name Brimvale_Shaders 2>/dev/null | grep -q IsViewable; then
    kill -0 "$program" 2>/dev/null && fail "no window in 30 s"
    wait "$program" || status=$?
    # what it said, and how the X server stood then
    local server="Xvfb ($DISPLAY) has ended"
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      server="Xvfb ($DISPLAY) runs but does not answer"
      xwininfo -root >/dev/null 2>&1 && server="Xvfb ($DISPLAY) runs and answers"
    fi
    fail "the program ended with $status before its window showed; $server." \
      "Standard output: '$(cat "$scratch/out.txt")'; standard error: '$(cat "$scratch/err.txt")'"
  fi
  xdotool key Escape
  for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill "$program" 2>/dev/null && fail "the program still runs 5 s after Escape"
  wait "$program" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with $status: $(cat "$scratch/err.txt")"
}

# runs a command (scripts/run.sh) on the sway that start_sway started: its
# window shows there, and closing it through sway ends the run with 0
run_on_sway() {
  "$@" >"$scratch/run.log" 2>&1 &
  local run_pid=$! shown=false status=0
  swaymsg() { "${as_user[@]}" env SWAYSOCK="$sway_socket" swaymsg "$@"; }
  # the build comes first
  for _ in $(seq 3000); do
    swaymsg -t get_tree | grep -q '"name": "Brimvale_Shaders"' && { shown=true; break; }
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! $shown; then
    kill "$run_pid" 2>/dev/null
    cat "$scratch/run.log" >&2
    fail "the run showed no window on sway"
  fi
  swaymsg '[title="Brimvale_Shaders"] kill' >/dev/null
  for _ in $(seq 100); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$run_pid" 2>/dev/null && fail "the run goes on 10 s after sway closed the window"
  wait "$run_pid" || status=$?
  cat "$scratch/run.log"
  [ "$status" -eq 0 ] || fail "closed through sway, the run ended with $status"
}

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

case "$case_name" in
  edit-and-run)
    run_headless
    # a GLFW that speaks Wayland too is told at once that this is X11
    grep -q 'XDG_RUNTIME_DIR' "$scratch/run.log" && fail "run.sh printed: $(grep XDG_RUNTIME_DIR "$scratch/run.log")"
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

  ide-build)
    # of the build folder $build, for each of its $configs
    build_all() {
      for config in "${configs[@]}"; do
        cmake --build "$build" --config "${config/./Release}" >/dev/null
      done
    }
    copies_follow() {
      for config in "${configs[@]}"; do
        cmp -s "$fragment" "$build/$config/Brimvale_Shaders_shader.fs" ||
          fail "$generator: the copy in $config/ does not follow shaders/ $1"
      done
    }
    cp -p "$fragment" "$scratch/backup.fs"
    for generator in "Unix Makefiles" "Ninja Multi-Config"; do
      build="$tree/build $generator"
      configs=(.)
      [ "$generator" = "Ninja Multi-Config" ] && configs=(Release Debug)
      # one configure; builds alone from here on, as an IDE does
      cmake -S "$tree" -B "$build" -G "$generator" >/dev/null
      build_all
      for config in "${configs[@]}"; do
        [ -x "$build/$config/Brimvale_Shaders" ] || fail "$generator: no $config/Brimvale_Shaders"
      done
      copies_follow "after the first build"
      echo "// edited" >>"$fragment"
      build_all
      copies_follow "after an edit"
      # moved back, older than the copies
      cp -p "$scratch/backup.fs" "$fragment"
      touch -d '2 days ago' "$fragment"
      build_all
      copies_follow "after a file moved back with an older date"
    done
    ;;

  no-network)
    # git may not reach any server: as offline, whatever this machine's
    # network; and no GLFW is found, as where none is installed
    status=0
    GIT_ALLOW_PROTOCOL=file cmake -S "$tree" -B "$tree/build" \
      -DCMAKE_DISABLE_FIND_PACKAGE_glfw3=ON >"$scratch/configure.log" 2>&1 || status=$?
    cat "$scratch/configure.log"
    [ "$status" -ne 0 ] || fail "configure went on without GLFW"
    for wanted in "cannot be downloaded" "libglfw3-dev" "dnf install glfw-devel" "pacman -S glfw" \
      "brew install glfw" "vcpkg install glfw3" "mingw-w64-i686-glfw" \
      "-DFETCHCONTENT_SOURCE_DIR_GLFW=<unpacked GLFW 3.4>"; do
      grep -qF -- "$wanted" "$scratch/configure.log" || fail "the message does not name $wanted"
    done
    grep -q "Build step for glfw failed" "$scratch/configure.log" && fail "the download was tried"
    ;;

  no-wayland-files)
    [ -n "$glfw_source" ] || fail "no GLFW 3.4 source folder given"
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
    ;;

  target-alone)
    build="$tree/build"
    cmake -S "$tree" -B "$build" >"$scratch/configure.log" 2>&1 || {
      cat "$scratch/configure.log" >&2
      fail "configure failed"
    }
    for edit in "as shipped" "after an edit"; do
      [ "$edit" = "after an edit" ] && echo "// edited" >>"$fragment"
      cmake --build "$build" --target Brimvale_Shaders >"$scratch/build.log" 2>&1 || {
        tail -n 30 "$scratch/build.log" >&2
        fail "the build of Brimvale_Shaders alone failed"
      }
      for name in Brimvale_Shaders_shader.vs Brimvale_Shaders_shader.fs; do
        cmp -s "$tree/shaders/$name" "$build/$name" ||
          fail "built alone, the program has no copy of $name that follows shaders/ $edit"
      done
    done
    ;;

  subproject)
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
    ;;

  wayland-only)
    # sway as the desktop's compositor (GLFW 3.4 cannot start without a seat),
    # without XWayland
    # shellcheck source=headless_sway.sh
    source "$(dirname "${BASH_SOURCE[0]}")/headless_sway.sh"
    # sway, as nobody when root, must reach its folder
    chmod 755 "$scratch"
    mkdir "$scratch/sway"
    start_sway "$scratch/sway" || fail "sway did not start"
    runtime="$scratch/sway/runtime"
    wayland=(env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-1)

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
    ;;

  failed-start)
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
    ;;

  no-apt)
    # every command of this machine but the Debian package tools
    farm="$scratch/bin"
    link_commands_but "$farm" 'apt*' 'dpkg*'
    PATH="$farm" command -v apt-get >/dev/null && fail "apt-get is still on PATH"
    env -u DISPLAY -u WAYLAND_DISPLAY PATH="$farm" timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || {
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
