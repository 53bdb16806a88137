#!/usr/bin/env bash
# Builds every libFuzzer target with clang (coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-asan/, the build of
# scripts/test.sh --sanitize, and runs each for SECONDS (default 10), one after
# the other, then prints executions, coverage and the outcome per target.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 fuzz_hex
# Each target starts from its seed corpus in the repository; what it finds
# new goes to build-asan/corpus/TARGET (kept between runs), a crashing input
# to build-asan/findings/TARGET/. Replay one with: build-asan/.../TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build-asan}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSARO_SANITIZE=ON -DTESSARO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fuzz_targets

# A small quarantine keeps memory reuse (and speed) up over long runs.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

failed=0
summary=()
while read -r name exe seeds max_len; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ]; then
    wanted=0
    for t in "$@"; do [ "$t" = "$name" ] && wanted=1; done
    [ "$wanted" = 1 ] || continue
  fi
  corpus="$BUILD_DIR/corpus/$name"
  findings="$BUILD_DIR/findings/$name"
  log="$BUILD_DIR/logs/$name.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "== $name: $seconds s"
  status=0
  "$exe" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  units=$(find "$corpus" -type f | wc -l)
  if [ "$status" = 0 ]; then
    outcome="clean"
  else
    outcome="FINDING (exit $status, see $log and $findings)"
    failed=1
    grep -m1 -E 'ERROR: |runtime error|deadly signal|Timeout|out-of-memory' "$log" || true
  fi
  summary+=("$(printf '%-24s %12s %8s %6s %7s %6s  %s' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$units" "$outcome")")
done < "$BUILD_DIR/fuzz-targets.txt"

echo
printf '%-24s %12s %8s %6s %7s %6s  %s\n' target executions exec/s cov ft corpus outcome
for line in "${summary[@]}"; do echo "$line"; done
exit "$failed"
