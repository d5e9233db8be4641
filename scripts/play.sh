#!/usr/bin/env bash
# Sets up and builds, lays out a fresh demo directory, and starts a local game in it.
# Usage: scripts/play.sh [DEMO_DIR]   (default: ./demo)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh plain
demo=${1:-demo}
rm -rf "$demo"
mkdir -p "$demo"
cp -r build/data/demo/. "$demo"/
cd "$demo"
exec "$root/build/zqn21" door.cfg LOCAL
