#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree: the programs
# run and answer --help and --version without a display, the desktop entries
# and AppStream metadata validate, the icons are there in every size, and the
# man pages render.
set -uo pipefail
cmake="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install"
  exit 1
}

# ---- programs ----------------------------------------------------------------
for p in tessaro borrik tessaro-cli reader-sim; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p missing"
done

# Help and version come before any GUI: no display, no platform plugin asked for.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" "$@"; }
expect_help() {
  local program="$1"
  shift
  local out
  if ! out="$(run "$prefix/bin/$program" --help 2>&1)"; then
    fail "$program --help exits with an error: $out"
    return
  fi
  for word in "$@"; do
    grep -qF -- "$word" <<<"$out" || fail "$program --help does not mention $word"
  done
}
expect_help tessaro -expert -torve -port= -createversionfile --version Tessaro.ini
expect_help borrik -port= -baud= -mode=auto -batch -file= -cf= -df= -gf= -custcode "-?" BORRIK_TRACE
expect_help tessaro-cli --port --baud --osdp --address --wait --log --version send monitor ports info tags registers
expect_help reader-sim --tcp-server --bind --tcp-client --once --serial --baud --osdp --address --type \
  --firmware --r2000 --temperature --region --output-format --corvane --tag-rate --tag-burst --tags \
  --tag-distinct --tag-status --test-interval --start --fault --verbose --msp430 --version
# The MSP430 reader lists its own options.
out="$(run "$prefix/bin/reader-sim" --msp430 --help 2>&1)" || fail "reader-sim --msp430 --help: $out"
for word in --serial --image --dump --token --app-silent --bsl-no-sync --bsl-nak-password --bsl-no-erase-ack \
  --bsl-refuse-baud --bsl-fail-block; do
  grep -qF -- "$word" <<<"$out" || fail "reader-sim --msp430 --help does not mention $word"
done
[ -d "$work/home" ] && [ -n "$(find "$work/home" -mindepth 1 -print -quit)" ] && fail "--help wrote into the home folder"
for pv in "tessaro:^Tessaro [0-9]+\.[0-9]{2}$" "borrik:^Borrik [0-9]+\.[0-9]+\.[0-9]+$" \
  "reader-sim:^reader-sim [0-9]+\.[0-9]+\.[0-9]+$" "tessaro-cli:^tessaro-cli [0-9]+\.[0-9]+\.[0-9]+$"; do
  program="${pv%%:*}"
  out="$(run "$prefix/bin/$program" --version 2>&1)" || fail "$program --version exits with an error"
  grep -Eq "${pv#*:}" <<<"$out" || fail "$program --version prints \"$out\""
done

# ---- desktop entries, icons, metadata ---------------------------------------------
for id in example.torve.Tessaro example.torve.Borrik; do
  desktop="$prefix/share/applications/$id.desktop"
  if [ ! -f "$desktop" ]; then
    fail "$id.desktop missing"
    continue
  fi
  desktop-file-validate "$desktop" || fail "$id.desktop does not validate"
  exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
  [ -x "$prefix/bin/$exec_name" ] || fail "$id.desktop starts $exec_name, which is not installed"
  icon="$(sed -n 's/^Icon=//p' "$desktop")"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "scalable icon $icon.svg missing"
  for size in 16 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    if [ ! -f "$png" ]; then
      fail "icon $icon.png of ${size}x${size} missing"
      continue
    fi
    dims="$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")"
    [ "$dims" = "${size}x${size}" ] || fail "$icon.png in ${size}x${size} is $dims"
  done
  meta="$prefix/share/metainfo/$id.metainfo.xml"
  if [ ! -f "$meta" ]; then
    fail "$id.metainfo.xml missing"
  else
    grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "$id.metainfo.xml launches something else"
    if command -v appstreamcli >/dev/null; then
      appstreamcli validate --no-net "$meta" >"$work/as.log" 2>&1 || {
        cat "$work/as.log" >&2
        fail "$id.metainfo.xml does not validate"
      }
    else
      echo "note: appstreamcli not found, metadata not validated" >&2
    fi
  fi
done

# ---- man pages --------------------------------------------------------------
for p in tessaro borrik tessaro-cli reader-sim; do
  page="$prefix/share/man/man1/$p.1.gz"
  if [ ! -f "$page" ]; then
    fail "man page of $p missing"
    continue
  fi
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page.txt")" || fail "man -l $p.1.gz"
  [ -z "$warnings" ] || fail "man page of $p: $warnings"
  grep -q "^NAME" "$work/page.txt" && grep -q "^SYNOPSIS" "$work/page.txt" || fail "man page of $p lacks NAME or SYNOPSIS"
  grep -q "@[A-Z_]*@" "$work/page.txt" && fail "man page of $p has an unfilled @VARIABLE@"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree: all checks passed"
