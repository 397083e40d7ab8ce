#!/usr/bin/env bash
# Builds the program and runs it in its build folder, where the build keeps
# copies of the files in shaders/: edit those, run this again, and the
# program reads the new text. Without a display it runs on a virtual one for
# a few seconds and saves a screenshot instead. Ends with the program's own
# exit status; when the program cannot start, says what is likely wrong.
# a POSIX sh (sh scripts/run.sh) cannot read what follows: say how to run it
[ -n "${BASH_VERSION:-}" ] || { echo "run.sh: run it with bash: bash scripts/run.sh" >&2; exit 2; }
set -euo pipefail
# the checkout, also when this is started through a symbolic link to it
here=$(readlink -f -- "${BASH_SOURCE[0]}")
# shellcheck source=lib/environment.sh
source "$(dirname -- "$here")/lib/environment.sh"
cd -- "$(dirname -- "$here")/.."

preset=app
needs=(build run)
watching=false
replace=
for argument in "$@"; do
  case "$argument" in
    -h | --help)
      cat <<'TEXT'
Usage: scripts/run.sh [--watch [--replace]] [--glfw34]
Builds the program (build-app/) and runs it there, where the build keeps copies
of shaders/. Without a display it runs on a virtual one for a few seconds and
saves build-app/screenshot.png. Ends with the program's exit status. After the
program's own lines for a shader that does not compile or link, each of the
driver's messages is shown again at its file, line and column, with the
source line (shaders/NAME:LINE:COLUMN: error: ...), as compilers show theirs.
  --watch   stays, until Ctrl-C or a closed terminal, and starts the program
            again on each save of a file the program reads from shaders/,
            building first where src/ or the build files changed; a build
            that fails is shown and the watch goes on. Saves made while a
            start is under way give one more start, with the newest text; a
            save of the same text starts nothing. A start whose shaders do
            not compile or link is shown, then closed, and the last good
            program runs on. The old program is ended as a user ends it (the
            window's close request; a signal for a native Wayland window).
            Without a display, each start is saved as build-app/screenshot.png
            once the program has drawn, and the program is then ended.
  --replace with --watch: a start that fails replaces the last good one
            (and its screenshot) all the same
  --glfw34  build against GLFW built here (build-app-glfw34/), which speaks
            X11 and Wayland, instead of the installed GLFW; for a Wayland
            session without XWayland. FETCHCONTENT_SOURCE_DIR_GLFW hands over
            its unpacked source, else it is downloaded.
TEXT
      exit 0 ;;
    --glfw34)
      preset=app-glfw34
      needs+=(glfw-source) ;;
    --watch)
      watching=true ;;
    --replace)
      replace=yes ;;
    *)
      echo "run.sh: unknown option '$argument' (scripts/run.sh --help lists them)" >&2
      exit 2 ;;
  esac
done

[ -z "$replace" ] || $watching || { echo "run.sh: --replace goes with --watch (scripts/run.sh --help)" >&2; exit 2; }
bash scripts/deps.sh "${needs[@]}"
# shellcheck source=lib/build_folder.sh
source scripts/lib/build_folder.sh
build_folder_ready scripts/run.sh "build-$preset" || exit 1
cmake --preset "$preset" >/dev/null 9>&-
cmake --build --preset "$preset" 9>&-
# the build is done: another run may build now (a watch takes the lock again
# for each build of its own)
release_build_lock
checkout=$PWD
cd "build-$preset"

# run_settings PROGRAM: what an ASan build wants, worked out once. A program
# built with ASan from the environment's flags (CXXFLAGS=-fsanitize=address)
# wants its runtime first of all libraries, and stdbuf preloads its own,
# which takes nothing of ASan's, before it. The GL driver's own leaks, in
# code unloaded at exit, would end each run with a failure of no use: leaks
# are looked for where asked.
run_settings() {
  if ldd "$1" 2>/dev/null | grep 'libasan\.so' >/dev/null; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
    if [[ $ASAN_OPTIONS != *detect_leaks* ]]; then
      ASAN_OPTIONS+=:detect_leaks=0
      echo "== an ASan build: leaks are not looked for, as the GL driver's own would fail every run" \
        "(ASAN_OPTIONS=detect_leaks=1 looks; scripts/test.sh asan runs the suite under ASan)"
    fi
  fi
  # the watch, which also shows the program's shader errors at their place
  [ -x brimvale_watch ] || {
    echo "== brimvale_watch was not built (its build needs the headers of libuv, X11, Xdamage and libpng:" \
      "bash scripts/deps.sh build installs them): shader errors are shown as the program prints them alone" >&2
    $watching && exit 1
  }
  shader_names "$checkout" >/dev/null || exit 1
}

# run_mapped COMMAND...: runs it in place of the shell that calls this, what
# it prints line by line (through a pipe the version line would wait for the
# end) and passed through the watch's mapper of shader errors
run_mapped() {
  [ -x brimvale_watch ] || exec "$@"
  exec stdbuf -oL -eL "$@" > >(exec ./brimvale_watch --map "$checkout")
}
run_settings ./Brimvale_Shaders

# what can be seen of why the program ended with 255 at start
explain_failed_start() {
  echo >&2
  echo "The program could not start (exit status 255): it got no window with an OpenGL 3.3 core context." >&2
  explain_display && return
  explain_driver
}

# explain_display: says what is wrong with DISPLAY where it names a server
# that refuses this program or none at all; fails where it is not that
explain_display() {
  local display
  [ -z "${DISPLAY:-}" ] || display=$(display_state)
  if [ "${display:-}" = refuses ]; then
    echo "- DISPLAY is set to '$DISPLAY', and an X server answers there, but it refuses this program:" >&2
    echo "  it asks for an authorization (a cookie) that this session does not have. The cookies are" >&2
    echo "  read from ${XAUTHORITY:-~/.Xauthority}${XAUTHORITY:+ (XAUTHORITY)}; 'xauth list' shows those there. After sudo or su, run" >&2
    echo "  this as the desktop's own user, or set XAUTHORITY to that user's file. Or run on a" >&2
    echo "  virtual display instead: env -u DISPLAY scripts/run.sh" >&2
    return
  fi
  if [ "${display:-}" = absent ]; then
    echo "- DISPLAY is set to '$DISPLAY', but no X server answers there." >&2
    echo "  Point DISPLAY at a running X server, or unset it to run on a virtual display:" >&2
    echo "    env -u DISPLAY scripts/run.sh" >&2
    return
  fi
  return 1
}

# explain_driver: what else keeps a window with a 3.3 core context away
explain_driver() {
  if [ -z "${DISPLAY:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    if [ ! -S "$socket" ]; then
      echo "- Only WAYLAND_DISPLAY is set (to '$WAYLAND_DISPLAY'), and there is no Wayland socket at $socket:" >&2
      echo "  no compositor runs there. Set DISPLAY or WAYLAND_DISPLAY to the session you are in." >&2
      return
    fi
    local glfw
    glfw=$(glfw_version)
    if [[ $glfw != *Wayland* ]]; then
      echo "- Only WAYLAND_DISPLAY is set, not DISPLAY: a Wayland session without XWayland." >&2
      echo "  This GLFW ($glfw) speaks only X11, so it cannot open a window here, as" >&2
      echo "  Debian 12's and Ubuntu 24.04's libglfw3 cannot (Debian 13's, Fedora's and Arch's speak" >&2
      echo "  Wayland too). Either enable XWayland in your compositor (it then sets DISPLAY), or use a" >&2
      echo "  GLFW that speaks Wayland: build GLFW with the program and run it, in one step:" >&2
      echo "    scripts/run.sh --glfw34" >&2
      echo "  or, on Debian 12 and Ubuntu, install libglfw3-wayland (it replaces libglfw3) and run this again." >&2
      return
    fi
    echo "- The graphics driver may not offer OpenGL 3.3 core through EGL, as Wayland needs (an old GPU" >&2
    echo "  or driver, a virtual machine without 3D acceleration). Check what it offers with" >&2
    echo "    eglinfo -B     (Debian/Ubuntu: mesa-utils; Fedora: egl-utils; Arch: mesa-utils)" >&2
    return
  fi
  echo "- The graphics driver may not offer OpenGL 3.3 core (an old GPU or driver, a virtual machine" >&2
  echo "  without 3D acceleration, an X server without GLX). Check what it offers with" >&2
  echo "    glxinfo -B     (Debian/Ubuntu: mesa-utils; Fedora: glx-utils; Arch: mesa-utils)" >&2
  echo "  whose 'Max core profile version' must be 3.3 or more." >&2
  if [ -n "${MESA_GL_VERSION_OVERRIDE:-}" ]; then
    echo "  MESA_GL_VERSION_OVERRIDE is set to '$MESA_GL_VERSION_OVERRIDE' here, which caps what Mesa offers." >&2
  fi
}

# The version string of the GLFW the program runs with, which names the
# window systems it speaks ("3.4.0 Wayland X11 GLX ..."); it is in the shared
# library, or in the program when GLFW is linked in.
glfw_version() {
  local file=./Brimvale_Shaders library
  library=$(ldd ./Brimvale_Shaders 2>/dev/null | awk '/libglfw/ { print $3; exit }')
  [ -n "$library" ] && file=$library
  grep -a -o -m 1 -E '3\.[0-9]+\.[0-9]+ (X11|Wayland|Null)[ A-Za-z0-9_-]*' "$file" | head -n 1
}

# What the X server of DISPLAY does with a client: answers, refuses (it asks
# for an authorization the client lacks) or absent (none is there).
display_state() {
  local said
  if command -v xwininfo >/dev/null; then
    said=$(xwininfo -root 2>&1 >/dev/null) && { echo answers; return; }
    case "$said" in
      *[Aa]uthorization* | *"No protocol specified"*) echo refuses ;;
      *) echo absent ;;
    esac
  else
    # :N or :N.S, served through its socket
    local number=${DISPLAY#*:}
    if [ -S "/tmp/.X11-unix/X${number%%.*}" ]; then echo answers; else echo absent; fi
  fi
}

if $watching; then
  # a display that refuses the program, or is not there, said at once: each
  # start would fail the same way
  if [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "$(display_state)" != answers ]; then
    echo "The watch cannot show the program on DISPLAY '$DISPLAY':" >&2
    explain_display
    exit 1
  fi
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || bash "$checkout/scripts/deps.sh" headless
  exec ./brimvale_watch ${replace:+--replace} "$checkout" "$preset" "$PWD" Brimvale_Shaders
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  status=0
  (run_mapped ./Brimvale_Shaders) || status=$?
  [ "$status" -eq 255 ] && explain_failed_start
  exit "$status"
fi

echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Running on a virtual X display for a few seconds and taking a screenshot instead."
bash "$checkout/scripts/deps.sh" headless
# a screenshot left from an earlier run must not pass for this one's
rm -f screenshot.png

# shellcheck source=lib/headless_x.sh
source "$checkout/scripts/lib/headless_x.sh"
scratch=$(mktemp -d)
# the virtual display ends with this run, and has ended when it does
trap 'end_child "${xvfb_pid:-}" && wait "${xvfb_pid:-}" 2>/dev/null; rm -rf "$scratch"' EXIT
# a 4K desktop's screen, which a window of any usual size fits
if ! start_xvfb "$scratch" 3840x2160; then
  echo "Try running it by hand to see why: Xvfb :99" >&2
  exit 1
fi
# A GLFW that speaks Wayland too tries a compositor first, even one found
# only through XDG_RUNTIME_DIR (a desktop reached over SSH); told that this
# is an X11 session, it takes the virtual display alone.
export XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY

run_mapped ./Brimvale_Shaders &
program=$!
# a loaded machine may take long to start it; a window ends the wait at once
if window=$(wait_for_window "$program" 60); then
  # a few frames to look at; a loaded machine may take longer to draw the
  # first, and the window is black until then
  sleep 2
  # written whole or not at all: the virtual display may have gone meanwhile
  shot=missing
  if window_shot_built; then
    shot=0
    ./brimvale_window_shot "$window" screenshot.png.new 60 || shot=$?
  fi
  case $shot in
    0)
      mv screenshot.png.new screenshot.png
      echo "Screenshot of the window: $PWD/screenshot.png" ;;
    missing) ;;
    2) echo "No screenshot: the window stayed black for 60 s." >&2 ;;
    3) echo "No screenshot: the window went before it drew." >&2 ;;
    *) echo "No screenshot: the virtual display could not be read (it may have ended)." >&2 ;;
  esac
  [ "$shot" = 0 ] || rm -f screenshot.png.new
  # Escape ends the program as a user would
  end_with_escape "$program" || true
elif child_runs "$program"; then
  echo "The program runs but showed no window on the virtual display in 60 s; ending it." >&2
fi
# this run ends by itself, whatever the program does
end_child "$program" || true
status=0
wait "$program" || status=$?
[ -f screenshot.png ] || [ -n "${window:-}" ] ||
  echo "No screenshot: the program ended (status $status) before its window showed." >&2
[ "$status" -eq 255 ] && explain_failed_start
exit "$status"
