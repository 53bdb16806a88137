#!/usr/bin/env bash
# Installs what is needed, builds Tessaro and reader-sim, starts reader-sim (the
# project's stand-in reader) on a free loopback TCP port and Tessaro connected
# to it. reader-sim stops when Tessaro exits. Extra arguments go to Tessaro
# (for example -expert).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tessaro reader-sim

work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A few tags a second, so the tag list shows a live reader at once.
"$BUILD_DIR/tools/reader-sim/reader-sim" --tcp-server 0 --tag-rate 2 </dev/null >"$work/sim.out" &
sim_pid=$!

port=""
for _ in $(seq 1 100); do
  if line="$(head -n1 "$work/sim.out" 2>/dev/null)" && [[ "$line" == LISTENING* ]]; then
    port="${line#LISTENING }"
    break
  fi
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run.sh: reader-sim did not start" >&2
  exit 1
fi

echo "reader-sim listens on 127.0.0.1:$port"
"$BUILD_DIR/apps/tessaro/tessaro" "-port=127.0.0.1:$port" "$@"
