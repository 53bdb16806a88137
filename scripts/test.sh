#!/usr/bin/env bash
# Installs what is needed, configures, builds and runs every test.
#   scripts/test.sh             the ordinary build in build/
#   scripts/test.sh --sanitize  everything built with clang, AddressSanitizer and
#                               UndefinedBehaviorSanitizer in build-asan/; any
#                               finding fails its test (the fuzz targets' short
#                               passes run there too)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
if [ "$sanitize" = 1 ]; then
  BUILD_DIR="${BUILD_DIR:-build-asan}"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSARO_SANITIZE=ON -DTESSARO_BUILD_BENCH=OFF
  # The tests carry these themselves; the test discovery runs the test
  # programs before that, so it gets them here.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp:print_suppressions=0"
else
  BUILD_DIR="${BUILD_DIR:-build}"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
