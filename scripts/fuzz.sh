#!/usr/bin/env bash
# Builds every libFuzzer target with clang (coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-asan/, the build of
# scripts/test.sh --sanitize, and runs each for SECONDS (default 10), one after
# the other (or --jobs at once), then prints executions, coverage and the
# outcome per target.
#   scripts/fuzz.sh [--runs N] [--jobs N] [--no-asan] [SECONDS] [TARGET...]
#     e.g. scripts/fuzz.sh 600 fuzz_hex
#          scripts/fuzz.sh --runs 10000000 --jobs 2 0     (a campaign)
# --runs N ends a target after N executions (SECONDS 0: no time limit);
# --jobs N runs N targets at once (one process each);
# --no-asan builds in build-fuzz/ with coverage and UndefinedBehaviorSanitizer
#   only: several times faster for long campaigns, but a memory error shows
#   only where it crashes (replay what it keeps in the AddressSanitizer build).
# Each target starts from its seed corpus in the repository; what it finds
# new goes to build-asan/corpus/TARGET (kept between runs), a crashing input
# to build-asan/findings/TARGET/. Replay one with: build-asan/.../TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/fuzz.sh [--runs N] [--jobs N] [--no-asan] [SECONDS] [TARGET...]" >&2; exit 2; }
number() { case "$1" in ''|*[!0-9]*) usage ;; esac; }

runs_limit=0
jobs=1
asan=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) [ $# -ge 2 ] || usage; number "$2"; runs_limit="$2"; shift 2 ;;
    --jobs) [ $# -ge 2 ] || usage; number "$2"; jobs="$2"; shift 2 ;;
    --no-asan) asan=0; shift ;;
    --*) usage ;;
    *) break ;;
  esac
done
seconds=10
if [ $# -gt 0 ]; then
  number "$1"
  seconds="$1"
  shift
fi
[ "$jobs" -ge 1 ] || usage
if [ "$seconds" = 0 ] && [ "$runs_limit" = 0 ]; then
  echo "scripts/fuzz.sh: SECONDS 0 needs --runs" >&2
  exit 2
fi

scripts/install-deps.sh
if [ "$asan" = 1 ]; then
  BUILD_DIR="${BUILD_DIR:-build-asan}"
  flavour=(-DTESSARO_SANITIZE=ON) # the build of scripts/test.sh --sanitize
else
  BUILD_DIR="${BUILD_DIR:-build-fuzz}"
  flavour=(-DTESSARO_SANITIZE=OFF
           "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,undefined -fno-sanitize-recover=all")
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSARO_BUILD_BENCH=OFF "${flavour[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fuzz_targets

# A small quarantine keeps memory reuse (and speed) up over long runs.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# With TZ unset the C library checks /etc/localtime on every local time it
# gives (each time stamp of a log line): a third of some targets' time.
export TZ="${TZ:-:/etc/localtime}"

runs_arg=-1 # libFuzzer: no limit
[ "$runs_limit" = 0 ] || runs_arg="$runs_limit"
results="$BUILD_DIR/logs/results"
mkdir -p "$results"

# The last value libFuzzer printed for a figure ("cov: 441") in a log.
last_figure() { grep -a -o "$1: [0-9]*" "$2" | tail -1 | cut -d' ' -f2; }

# One target: its run, then its summary line in $results/NAME.
fuzz_one() {
  local name="$1" exe="$2" seeds="$3" max_len="$4"
  local corpus="$BUILD_DIR/corpus/$name"
  local findings="$BUILD_DIR/findings/$name"
  local log="$BUILD_DIR/logs/$name.log"
  mkdir -p "$corpus" "$findings"
  local limits="${seconds} s"
  [ "$seconds" != 0 ] || limits="no time limit"
  [ "$runs_limit" = 0 ] || limits="$limits, at most $runs_limit executions"
  echo "== $name: $limits"
  local status=0
  "$exe" -max_total_time="$seconds" -runs="$runs_arg" \
    -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  local runs speed cov ft units outcome
  # A log may hold raw bytes of the inputs: read it as text all the same.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(last_figure cov "$log")
  ft=$(last_figure ft "$log")
  # Units kept at the end; the folder also holds inputs that later ones replaced.
  units=$(last_figure corp "$log")
  if [ "$status" = 0 ]; then
    outcome="clean"
  else
    outcome="FINDING (exit $status, see $log and $findings)"
    grep -a -m1 -E 'ERROR: |runtime error|deadly signal|Timeout|out-of-memory' "$log" || true
  fi
  printf '%-24s %12s %8s %6s %7s %6s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "${units:-?}" \
    "$outcome" >"$results/$name"
  return "$status"
}

names=()
failed=0
running=0
while read -r name exe seeds max_len; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ]; then
    wanted=0
    for t in "$@"; do [ "$t" = "$name" ] && wanted=1; done
    [ "$wanted" = 1 ] || continue
  fi
  names+=("$name")
  rm -f "$results/$name"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$name" "$exe" "$seeds" "$max_len" &
  running=$((running + 1))
done < "$BUILD_DIR/fuzz-targets.txt"
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

if [ ${#names[@]} -eq 0 ]; then
  echo "scripts/fuzz.sh: no such target: $*" >&2
  exit 2
fi
echo
printf '%-24s %12s %8s %6s %7s %6s  %s\n' target executions exec/s cov ft corpus outcome
for name in "${names[@]}"; do
  cat "$results/$name" 2>/dev/null || printf '%-24s  no result\n' "$name"
done
exit "$failed"
