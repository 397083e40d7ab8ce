#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest.
# Usage: scripts/test.sh [preset]   (default, ci, glfw34, asan or asan-release;
# see CMakePresets.json). Every test that needs a display starts its own
# private Xvfb.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset=${1:-default}

needs=(build run test)
# GLFW 3.4 built here, for X11 and Wayland, and the Wayland test's compositor
[ "$preset" = glfw34 ] && needs+=(glfw-source wayland)
scripts/deps.sh "${needs[@]}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
