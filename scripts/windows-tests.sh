#!/usr/bin/env bash
# Cross-builds Kelvane.dll with mingw-w64 for one Windows architecture,
# checks its export and import tables, and runs the Windows tests under wine
# against stand-ins for the interpreter's DLLs and for jvm.dll.
#   scripts/windows-tests.sh [x86|x64] [BUILD_DIR]
# x86 (the default) is the 32-bit DLL, built in build-mingw and run under
# wine with wine32:i386; x64 the 64-bit one, built in build-mingw64 and run
# under wine64. scripts/install-deps.sh test installs what either needs; the
# script fails, saying why, when something is missing: a wine without the
# half for the architecture would run nothing at all.
set -uo pipefail
cd "$(dirname "$0")/.."
arch=x86
case "${1:-}" in
  x86 | x64) arch=$1; shift ;;
esac

missing=()
if [ "$arch" = x64 ]; then
  build=${1:-build-mingw64}
  triplet=x86_64-w64-mingw32
  command -v $triplet-g++ >/dev/null || missing+=(g++-mingw-w64-x86-64)
  command -v $triplet-objdump >/dev/null || missing+=(binutils-mingw-w64-x86-64)
  [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
else
  build=${1:-build-mingw}
  triplet=i686-w64-mingw32
  command -v $triplet-g++ >/dev/null || missing+=(g++-mingw-w64-i686)
  command -v $triplet-objdump >/dev/null || missing+=(binutils-mingw-w64-i686)
  command -v wine >/dev/null || missing+=(wine)
  [ "$(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null)" = "install ok installed" ] ||
    missing+=(wine32:i386)
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "windows-tests: missing ${missing[*]}; the $arch Windows tests cannot run." >&2
  echo "windows-tests: install them with: scripts/install-deps.sh test" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$triplet.cmake" ||
  exit 1
cmake --build "$build" -j "$(nproc)" || exit 1

# A fresh wine prefix for every run; the first test creates it.
rm -rf "$build/wineprefix"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
