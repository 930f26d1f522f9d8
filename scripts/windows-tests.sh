#!/usr/bin/env bash
# Cross-builds the 32-bit Kelvane.dll with mingw-w64, checks its export and
# import tables, and runs the Windows tests under wine against stand-ins for
# the interpreter's DLLs.
#   scripts/windows-tests.sh [BUILD_DIR]     (default build-mingw)
# Needs g++-mingw-w64-i686, wine and wine32:i386 (scripts/install-deps.sh
# test installs them). It fails, saying why, when any of them is missing:
# a wine without its 32-bit half would run nothing at all.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-mingw}

missing=()
command -v i686-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-i686)
command -v i686-w64-mingw32-objdump >/dev/null || missing+=(binutils-mingw-w64-i686)
command -v wine >/dev/null || missing+=(wine)
[ "$(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null)" = "install ok installed" ] ||
  missing+=(wine32:i386)
if [ ${#missing[@]} -ne 0 ]; then
  echo "windows-tests: missing ${missing[*]}; the Windows tests cannot run." >&2
  echo "windows-tests: install them with: scripts/install-deps.sh test" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-w64-mingw32.cmake" ||
  exit 1
cmake --build "$build" -j "$(nproc)" || exit 1

# A fresh wine prefix for every run; the first test creates it.
rm -rf "$build/wineprefix"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
