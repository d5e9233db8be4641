#!/usr/bin/env bash
# The hang-up and crash campaign against the built door (1,000 sessions unless told), then
# the hostile-caller campaign on the real clock.
# Usage: scripts/campaign.sh [BUILD_DIR] [campaign.py options, e.g. --sessions 200 --seed 7]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then build=$1; shift; fi
export PYTHONPATH="$(pwd)/harness${PYTHONPATH:+:$PYTHONPATH}"
# The build's Python (Python3_EXECUTABLE in its cache: Debian's python3 unless told otherwise).
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
python=${python:-/usr/bin/python3}
"$python" scripts/campaign.py --zqn "$build/zqn21" --demo "$build/data/demo" "$@"
exec "$python" scripts/hostile_callers.py --zqn "$build/zqn21" --demo "$build/data/demo"
