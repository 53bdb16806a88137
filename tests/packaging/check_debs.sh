#!/usr/bin/env bash
# Builds the Debian packages with CPack and lists what each holds: the right
# files in the right package, and the runtime libraries declared.
set -uo pipefail
cpack="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAILED: cpack" >&2
  exit 1
fi

# package: files it must hold | files it must not hold | libraries it must depend on
check_package() {
  local name="$1" must="$2" mustnot="$3" libs="$4"
  local deb
  deb="$(find "$work" -maxdepth 1 -name "${name}_*.deb" | head -n1)"
  if [ -z "$deb" ]; then
    fail "no ${name}_*.deb"
    return
  fi
  dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/$name.list"
  echo "---- $(basename "$deb")"
  cat "$work/$name.list"
  for f in $must; do
    grep -qx -- "./usr/$f" "$work/$name.list" || fail "$name lacks /usr/$f"
  done
  for f in $mustnot; do
    grep -qx -- "./usr/$f" "$work/$name.list" && fail "$name holds /usr/$f"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$name: package name $(dpkg-deb -f "$deb" Package)"
  local depends
  depends="$(dpkg-deb -f "$deb" Depends)"
  echo "Depends: $depends"
  for lib in $libs; do
    grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "$name does not depend on $lib"
  done
}

check_package tessaro \
  "bin/tessaro share/applications/example.torve.Tessaro.desktop share/metainfo/example.torve.Tessaro.metainfo.xml
   share/icons/hicolor/scalable/apps/example.torve.Tessaro.svg share/icons/hicolor/48x48/apps/example.torve.Tessaro.png
   share/man/man1/tessaro.1.gz" \
  "bin/borrik bin/reader-sim bin/tessaro-cli" \
  "libqt6widgets6 libqt6serialport6 libqt6network6 libsodium23 libqt6svg6"
check_package borrik \
  "bin/borrik share/applications/example.torve.Borrik.desktop share/metainfo/example.torve.Borrik.metainfo.xml
   share/icons/hicolor/scalable/apps/example.torve.Borrik.svg share/icons/hicolor/256x256/apps/example.torve.Borrik.png
   share/man/man1/borrik.1.gz" \
  "bin/tessaro bin/reader-sim bin/tessaro-cli" \
  "libqt6widgets6 libqt6serialport6 libftdi1-2 libqt6svg6"
check_package tessaro-tools \
  "bin/tessaro-cli bin/reader-sim share/man/man1/tessaro-cli.1.gz share/man/man1/reader-sim.1.gz" \
  "bin/tessaro bin/borrik" \
  "libqt6core6 libqt6serialport6 libqt6network6"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Debian packages: all checks passed"
