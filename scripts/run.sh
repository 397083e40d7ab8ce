#!/usr/bin/env bash
# Builds the program and runs it in its build folder, where the build keeps
# copies of the files in shaders/: edit those, run this again, and the
# program reads the new text. Without a display it runs on a virtual one for
# a few seconds and saves a screenshot instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/deps.sh build run
cmake --preset app >/dev/null
cmake --build --preset app -j "$(nproc)"
cd build-app

if [ -n "${DISPLAY:-}" ]; then
  exec ./Brimvale_Shaders
fi

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # Debian's libglfw3 speaks only X11; its libglfw3-wayland build speaks Wayland
  if ldd ./Brimvale_Shaders | grep -q 'libwayland-client'; then
    exec ./Brimvale_Shaders
  fi
  cat >&2 <<'MESSAGE'
This is a Wayland session without X: WAYLAND_DISPLAY is set, DISPLAY is not.
The program was built against an X11-only GLFW (Debian's libglfw3), which
cannot open a window here; it would end at once with 255 and no message.
Either:
  - enable XWayland in your compositor, so that DISPLAY is set, and run
    scripts/run.sh again; or
  - install the Wayland build of GLFW, which replaces the X11 one:
      sudo apt-get install libglfw3-wayland
    then run scripts/run.sh again.
MESSAGE
  exit 1
fi

echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Running on a virtual X display for a few seconds and taking a screenshot instead."
../scripts/deps.sh headless

# Xvfb writes its display number into a file of ours once it accepts clients
scratch=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null; rm -rf "$scratch"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do
  [ -s "$scratch/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "Xvfb ended before it was ready; try running it by hand: Xvfb :99" >&2
    exit 1
  fi
  sleep 0.1
done
number=$(head -n 1 "$scratch/display")
if [ -z "$number" ]; then
  echo "Xvfb gave no display number within 30 s" >&2
  exit 1
fi
export DISPLAY=":$number"

./Brimvale_Shaders &
program=$!
for _ in $(seq 100); do
  xwininfo -name Brimvale_Shaders >/dev/null 2>&1 && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
sleep 2
if kill -0 "$program" 2>/dev/null; then
  xwd -silent -name Brimvale_Shaders | xwdtopnm 2>/dev/null | pnmtopng >screenshot.png
  echo "Screenshot of the window: $PWD/screenshot.png"
  # Escape, typed as on a keyboard, ends the program as a user would
  xdotool key Escape
  for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill "$program" 2>/dev/null || true
fi
wait "$program"
