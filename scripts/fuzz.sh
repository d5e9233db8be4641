#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and libFuzzer (build-fuzz) and runs every one of them
# for a number of executions, in parallel across the machine's cores, each over a working
# corpus seeded from its kept corpus fuzz/corpus/<harness>/. Prints, per harness, the
# executions done and the crashes, time-outs and out-of-memory cases found; what broke is
# kept under build-fuzz/fuzz-work/<harness>/artifacts/.
#
#   scripts/fuzz.sh [--short] [--runs N] [--jobs N] [--keep] [HARNESS...]
#
#   --short     a quick check: 20,000 executions per harness
#   --runs N    executions per harness (default 10,000,000)
#   --jobs N    worker processes in all (default: the cores less two)
#   --keep      afterwards, add to fuzz/corpus/<harness>/ the few inputs that reach code its
#               kept corpus does not (libFuzzer's -merge=1 on edge coverage)
#   HARNESS     only these (names as in fuzz/corpus/, e.g. door_sys ansi); default all
#
# The exit status is 1 when anything was found, else 0.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
runs=10000000
jobs=$(( $(nproc) - 2 ))
keep=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --short) runs=20000 ;;
    --runs) runs="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) only+=("$1") ;;
  esac
  shift
done
[ "$jobs" -ge 1 ] || jobs=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZQN_FUZZ=ON -DZQN_TESTS=OFF -DZQN_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null

if [ ${#only[@]} -gt 0 ]; then
  harnesses=("${only[@]}")
else
  mapfile -t harnesses < <(ls "$root/fuzz/corpus")
fi

# Workers per harness: the ones that draw whole screens per input, or inflate members of
# up to 16 MB, are the slowest and get more of the cores; every other harness gets one.
workers_for() {
  local w
  case "$1" in
    questions) w=5 ;;
    ansi) w=3 ;;
    userbase|uart|unzip) w=2 ;;
    *) w=1 ;;
  esac
  [ "$w" -le "$jobs" ] || w=$jobs
  echo "$w"
}

work="$build/fuzz-work"
mkdir -p "$work"

run_one() {
  local h="$1" w="$2" dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  rm -f "$dir/artifacts"/*
  local program="$build/fuzz/fuzz_$h"
  [ -x "$program" ] || { echo "no harness $h" >"$dir/log"; return 0; }
  # Fork mode: the run goes on past what it finds (each case is kept as an artifact) and
  # counts the executions of all its workers against -runs.
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" "$program" -fork="$w" -runs="$runs" \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$root/fuzz/corpus/$h" >"$dir/log" 2>&1 || true
  if [ "$keep" = 1 ]; then
    # Edge coverage only (no hit counts): the fewest inputs that reach the new code.
    "$program" -merge=1 -use_counters=0 "$root/fuzz/corpus/$h" "$dir/corpus" >"$dir/merge.log" 2>&1 || true
  fi
}

# Starts harnesses, the slowest first, while their workers fit in the cores.
declare -A pid_workers=()
busy=0
reap() {
  local done_pid
  wait -n -p done_pid || true
  busy=$(( busy - ${pid_workers[$done_pid]} ))
  unset "pid_workers[$done_pid]"
}
mapfile -t ordered < <(for h in "${harnesses[@]}"; do echo "$(workers_for "$h") $h"; done | sort -rn | cut -d' ' -f2)
echo "fuzzing ${#ordered[@]} harnesses, $runs executions each, $jobs workers"
for h in "${ordered[@]}"; do
  w=$(workers_for "$h")
  while [ $(( busy + w )) -gt "$jobs" ]; do reap; done
  run_one "$h" "$w" &
  pid_workers[$!]=$w
  busy=$(( busy + w ))
done
while [ ${#pid_workers[@]} -gt 0 ]; do reap; done

found=0
printf '%-14s %12s %8s %9s %5s\n' harness executions crashes timeouts ooms
for h in "${harnesses[@]}"; do
  log="$work/$h/log"
  line=$(grep -E '^#[0-9]+: cov:' "$log" 2>/dev/null | tail -1 || true)
  execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$line")
  counts=$(sed -nE 's/.*oom\/timeout\/crash: ([0-9]+)\/([0-9]+)\/([0-9]+).*/\1 \2 \3/p' <<<"$line")
  read -r ooms timeouts crashes <<<"${counts:-0 0 0}"
  kept=$(find "$work/$h/artifacts" -type f 2>/dev/null | wc -l)
  printf '%-14s %12s %8s %9s %5s\n' "$h" "${execs:-?}" "$crashes" "$timeouts" "$ooms"
  if [ -z "$execs" ] || [ "$crashes" != 0 ] || [ "$timeouts" != 0 ] || [ "$ooms" != 0 ] || [ "$kept" != 0 ]; then
    found=1
  fi
done
[ "$found" = 0 ] || echo "findings and logs: $work/<harness>/"
exit "$found"
