#!/usr/bin/env bash
# Runs the benchmarks against the built door and prints each figure beside its comparison.
# Usage: scripts/bench.sh [BUILD_DIR] [bench.py options, e.g. --runs 1 --only idle]
#        (BUILD_DIR default: build, made by scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then build=$1; shift; fi
if [ ! -x "$build/zqn21" ]; then
  if [ "$build" = build ]; then scripts/setup.sh plain; else
    echo "no $build/zqn21; build it first" >&2; exit 2; fi
fi
# The build's Python (Python3_EXECUTABLE in its cache: Debian's python3 unless told otherwise).
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
PYTHONPATH="$(pwd)/harness${PYTHONPATH:+:$PYTHONPATH}" \
  exec "${python:-/usr/bin/python3}" bench/bench.py --zqn "$build/zqn21" --demo "$build/data/demo" "$@"
