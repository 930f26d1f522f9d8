#!/usr/bin/env bash
# Makes the Windows zips, one per architecture, and checks them: the Linux
# build makes kelvane.jar, then a Release build of Kelvane.dll for x86 and
# for x64 packs it with cpack -G ZIP. Each zip must hold exactly the files
# that README-windows.md promises, and its DLL must pass the table check of
# its architecture.
#   scripts/windows-package.sh [LINUX_BUILD_DIR]     (default build)
# The zips end up in build-zip-x86/ and build-zip-x64/. It ends with
# "windows package test: passed" or "windows package test: failed".
set -uo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
repo=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "windows-package: $*"; status=1; }

if ! { cmake -S . -B "$linux_build" >/dev/null &&
       cmake --build "$linux_build" -j "$(nproc)" --target kelvane_jar; }; then
  echo "windows-package: the Linux build could not make kelvane.jar"
  echo "windows package test: failed"
  exit 1
fi
jar=$PWD/$linux_build/kelvane.jar

# The names in the zip below its top folder, sorted.
(echo Kelvane.dll; echo kelvane.jar; echo README-windows.md
 for doc in docs/*; do echo "$doc"; done) | LC_ALL=C sort >"$work/expected"

for arch in x86 x64; do
  triplet=i686-w64-mingw32 format=pei-i386 tables=""
  if [ "$arch" = x64 ]; then
    triplet=x86_64-w64-mingw32 format=pei-x86-64 tables=-x64
  fi
  dir=build-zip-$arch
  rm -f "$dir"/Kelvane-*.zip
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF \
           -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$triplet.cmake" \
           -DKELVANE_WINDOWS_JAR="$jar" >/dev/null &&
         cmake --build "$dir" -j "$(nproc)" --target Kelvane &&
         (cd "$dir" && cpack -G ZIP >/dev/null); }; then
    fail "$arch: build or cpack failed"
    continue
  fi
  zip=$(ls "$dir"/Kelvane-*-windows-$arch.zip 2>/dev/null)
  [ -n "$zip" ] || { fail "$arch: no Kelvane-*-windows-$arch.zip in $dir"; continue; }
  mkdir -p "$work/$arch"
  (cd "$work/$arch" && cmake -E tar xf "$repo/$zip") ||
    { fail "$arch: $zip does not unpack"; continue; }
  top=$(basename "$zip" .zip)
  (cd "$work/$arch/$top" && find . -type f | sed 's|^\./||') | LC_ALL=C sort \
    >"$work/$arch.files"
  if ! cmp -s "$work/expected" "$work/$arch.files"; then
    fail "$arch: $zip holds other files (< missing, > extra):"
    diff "$work/expected" "$work/$arch.files" | grep '^[<>]'
  fi
  cmp -s "$jar" "$work/$arch/$top/kelvane.jar" ||
    fail "$arch: the zip's kelvane.jar is not the Linux build's"
  sh tests/windows/check-tables.sh "$triplet-objdump" \
     "$work/$arch/$top/Kelvane.dll" "$format" \
     "tests/windows/expected-exports$tables.txt" \
     "tests/windows/expected-imports$tables.txt" ||
    fail "$arch: the zip's Kelvane.dll fails its table check"
  echo "windows-package: $zip"
done

if [ "$status" -eq 0 ]; then
  echo "windows package test: passed"
else
  echo "windows package test: failed"
fi
exit "$status"
