#!/usr/bin/env bash
# The hang-up and crash campaign against the built door (1,000 sessions unless told), then
# the hostile-caller campaign on the real clock.
# Usage: scripts/campaign.sh [BUILD_DIR] [campaign.py options, e.g. --sessions 200 --seed 7]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export PYTHONPATH="$(pwd)/harness${PYTHONPATH:+:$PYTHONPATH}"
/usr/bin/python3 scripts/campaign.py --zqn "$build/zqn21" --demo "$build/data/demo" "${@:2}"
exec /usr/bin/python3 scripts/hostile_callers.py --zqn "$build/zqn21" --demo "$build/data/demo"
