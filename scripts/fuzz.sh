#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (AddressSanitizer, UBSan, libFuzzer)
# and runs each for as long as asked, then the command layer's Java driver.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]   (default 60, build-fuzz)
# What the fuzzers find lands in BUILD_DIR/tests/fuzz (crash-*, new inputs
# in corpus_*); a crash becomes a test of its own before it is fixed.
#
#   scripts/fuzz.sh stress [SECONDS] [BUILD_DIR]   (default 600, build-asan)
# runs the stress instead, from Rexx first and from Java first, each for
# SECONDS with 32 threads, in the AddressSanitizer and UBSan build. Each run
# prints its seed first; a failure prints the line that replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = stress ]; then
  seconds=${2:-600}
  build=${3:-build-asan}
  configure() {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=address,undefined "$@" >/dev/null
  }
  # The build keeps its short runs for ctest afterwards.
  trap 'configure -Dstress_seconds=20 -Dstress_threads=8' EXIT
  configure -Dstress_seconds="$seconds" -Dstress_threads=32
  cmake --build "$build" -j 6
  (cd "$build" && ctest --output-on-failure -L stress)
  exit
fi

seconds=${1:-60}
build=${2:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DKELVANE_FUZZ=ON -DKELVANE_SANITIZE=address,undefined \
      -Dfuzz_seconds="$seconds"
cmake --build "$build" -j 6 --target kelvane_fuzz_targets kelvane_command_fuzz
# One target at a time, each with the whole time it was given.
(cd "$build" && ctest --output-on-failure -L fuzz --timeout $((seconds + 120)))
