#!/usr/bin/env bash
# The Windows checks: both 32-bit zips (GLFW linked in, and against
# glfw3.dll) cross-built with MinGW-w64, each unzipped where nothing else is
# and run from there under Wine on a private Xvfb: output, window, pixels,
# keys, exit status and the launcher, as on Linux. In build-windows/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh build test tests/windows/needs.list
build=build-windows
cmake -S . -B "$build" -DBRIMVALE_BUILD_TESTS=ON -DBRIMVALE_EXTRA_TEST_DIRS=windows \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target wine_tests wine_dll_tests
# the zips and the Wine prefix come first, as the tests' fixtures
ctest --test-dir "$build" -L wine --output-on-failure -j "$(nproc)"
