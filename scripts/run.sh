#!/usr/bin/env bash
# Builds the program and runs it in its build folder, where the shader files
# are copied. Without a display it runs on a virtual one for a few seconds
# and saves a screenshot instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/deps.sh build run
cmake --preset app >/dev/null
cmake --build --preset app -j "$(nproc)"
cd build-app

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./Brimvale_Shaders
fi

echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Running on a virtual X display for a few seconds and taking a screenshot instead."
../scripts/deps.sh headless

exec {ready}<> <(:)
Xvfb -displayfd "$ready" -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
xvfb=$!
read -r -u "$ready" number
export DISPLAY=":$number"
trap 'kill "$xvfb" 2>/dev/null' EXIT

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
