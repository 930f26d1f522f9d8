#!/bin/sh
# Runs a Windows test program under wine for CTest; the cross build uses it
# as CMAKE_CROSSCOMPILING_EMULATOR. Wine's carriage returns are stripped,
# and a run passes only when wine exits with 0 AND the program printed its
# "RESULT: PASS" line: a wine without the half for the program's
# architecture runs nothing and may still exit with 0.
#   wine-run.sh PROGRAM ARGS...   run one test program
#   wine-run.sh --init-prefix     create the prefix before the tests share it
# WINEPREFIX names the prefix; the tests set one under the build tree.
# KELVANE_WINE_ARCH is x86 (the default: Debian's wine with wine32:i386) or
# x64 (Debian's wine64, run directly).
set -u
: "${WINEPREFIX:?wine-run: WINEPREFIX must name the prefix to use}"
export WINEPREFIX
export WINEDEBUG=-all

case "${KELVANE_WINE_ARCH:-x86}" in
  x64)
    wine=/usr/lib/wine/wine64
    if [ ! -x "$wine" ]; then
      echo "wine-run: $wine is missing (Debian: wine64)"
      exit 1
    fi
    # The wine programs that wine starts itself, such as wineboot's helpers,
    # come from the same 64-bit loader.
    export WINELOADER="$wine"
    missing_half="is wine64 installed?"
    ;;
  x86)
    if ! command -v wine >/dev/null 2>&1; then
      echo "wine-run: wine is not installed (Debian: wine and wine32:i386)"
      exit 1
    fi
    wine=wine
    missing_half="is wine32:i386 installed?"
    ;;
  *)
    echo "wine-run: KELVANE_WINE_ARCH must be x86 or x64"
    exit 1
    ;;
esac

if [ "$1" = --init-prefix ]; then
  "$wine" wineboot --init
  exit $?
fi

raw=$(mktemp)
out=$(mktemp)
"$wine" "$@" >"$raw" 2>&1
rc=$?
tr -d '\r' <"$raw" >"$out"
cat "$out"
if [ "$rc" -eq 0 ] && ! grep -qx 'RESULT: PASS' "$out"; then
  echo "wine-run: no \"RESULT: PASS\" line from $1: $missing_half"
  rc=1
fi
rm -f "$raw" "$out"
exit "$rc"
