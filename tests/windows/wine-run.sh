#!/bin/sh
# Runs a 32-bit Windows test program under wine for CTest; the cross build
# uses it as CMAKE_CROSSCOMPILING_EMULATOR. Wine's carriage returns are
# stripped, and a run passes only when wine exits with 0 AND the program
# printed its "RESULT: PASS" line: a wine without its 32-bit half runs
# nothing and may still exit with 0.
#   wine-run.sh PROGRAM ARGS...   run one test program
#   wine-run.sh --init-prefix     create the prefix before the tests share it
# WINEPREFIX names the prefix; the tests set one under the build tree.
set -u
if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run: wine is not installed (Debian: wine and wine32:i386)"
  exit 1
fi
: "${WINEPREFIX:?wine-run: WINEPREFIX must name the prefix to use}"
export WINEPREFIX
export WINEDEBUG=-all

if [ "$1" = --init-prefix ]; then
  wineboot --init
  exit $?
fi

raw=$(mktemp)
out=$(mktemp)
wine "$@" >"$raw" 2>&1
rc=$?
tr -d '\r' <"$raw" >"$out"
cat "$out"
if [ "$rc" -eq 0 ] && ! grep -qx 'RESULT: PASS' "$out"; then
  echo "wine-run: no \"RESULT: PASS\" line from $1: is wine32:i386 installed?"
  rc=1
fi
rm -f "$raw" "$out"
exit "$rc"
