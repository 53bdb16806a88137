#!/usr/bin/env bash
# Makes the README's pictures of Tessaro: builds Tessaro's window and
# reader-sim, starts reader-sim with a few kinds of tags on a free loopback
# port, shows the window offscreen against it and saves tag-list.png,
# sidebar.png, registers.png and spectrum.png into docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
OUT="${1:-docs/screenshots}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tessaro-screenshots reader-sim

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

"$BUILD_DIR/tools/reader-sim/reader-sim" --tcp-server 0 --region 0F --tag-rate 6 --tag-distinct 9 --sweep-rate 2000 \
  --tags epc,sgtin,qz,wiegand26,gid,vehicle,magstripe,sscc,qzbad1 </dev/null >"$work/sim.out" &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  if line="$(head -n1 "$work/sim.out" 2>/dev/null)" && [[ "$line" == LISTENING* ]]; then
    port="${line#LISTENING }"
    break
  fi
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "screenshots.sh: reader-sim did not start" >&2
  exit 1
fi

QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tools/screenshots/tessaro-screenshots" \
  --port "127.0.0.1:$port" --out "$OUT"
