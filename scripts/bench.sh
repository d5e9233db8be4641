#!/usr/bin/env bash
# Runs the benchmarks against the built door and prints each figure beside its comparison.
# Usage: scripts/bench.sh [BUILD_DIR]   (default: build, made by scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -x "$build/zqn21" ]; then
  if [ "$build" = build ]; then scripts/setup.sh plain; else
    echo "no $build/zqn21; build it first" >&2; exit 2; fi
fi
PYTHONPATH="$(pwd)/harness${PYTHONPATH:+:$PYTHONPATH}" \
  exec /usr/bin/python3 bench/bench.py --zqn "$build/zqn21" --demo "$build/data/demo" "${@:2}"
