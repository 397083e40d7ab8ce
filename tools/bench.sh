#!/usr/bin/env bash
# Measures the program beside the least program doing the same GL work and a
# bare window, on a private Xvfb, and prints both tables (see bench/run.py).
# Usage: tools/bench.sh [--runs N] [--frames N] [--callgrind-frames N]   (--help for more)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

for arg in "$@"; do
  case "$arg" in
    -h | --help) exec python3 bench/run.py --help ;;
  esac
done
# bad options end here, before anything is built
python3 bench/run.py --check-options "$@"

scripts/deps.sh build run bench
echo "bench: building the program and the floor programs (preset bench, build-bench/)" >&2
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
exec python3 bench/run.py --build build-bench "$@"
