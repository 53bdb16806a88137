#!/usr/bin/env bash
# Brings every package the project needs onto a Debian 12 machine.
# Idempotent: packages already there are left alone. Nothing is fetched from
# anywhere but Debian's own archive.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  libgl-dev fonts-dejavu-core
  libftdi1-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  socat srecord python3
  desktop-file-utils appstream man-db
  # the sanitized build and the fuzz targets; llvm-symbolizer for their reports
  clang libclang-rt-dev llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
