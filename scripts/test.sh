#!/usr/bin/env bash
# Builds everything and runs the whole test suite through CTest.
# Usage: scripts/test.sh [preset]   (default, ci, asan or asan-release; see CMakePresets.json)
# Every test that needs a display starts its own private Xvfb.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
preset=${1:-default}

scripts/deps.sh build run test
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
