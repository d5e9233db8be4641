#!/usr/bin/env bash
# Sets up, builds the plain and the sanitizer build, and runs every test in both: CTest (each
# test in a process of its own), then each unit-test program whole, its cases in shuffled order,
# so that what one case leaves behind for another fails the run. ZQN_TEST_SEED replays an order.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh all
jobs=$(nproc)
seed=${ZQN_TEST_SEED:-$((RANDOM % 99999 + 1))}

whole_programs() {  # BUILD_DIR
  echo "== $1: each unit-test program whole, shuffled with seed $seed (ZQN_TEST_SEED=$seed replays it)"
  for program in pc_tests door_tests game_tests tools_tests; do
    (cd "$1/tests" && "./$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1)
  done
}

echo "== plain build"
ctest --test-dir build --output-on-failure -j "$jobs"
whole_programs build
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS=detect_leaks=0
ctest --test-dir build-asan --output-on-failure -j "$jobs"
whole_programs build-asan
