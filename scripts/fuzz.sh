#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (AddressSanitizer, UBSan, libFuzzer)
# and runs each for as long as asked, then the command layer's Java driver.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]   (default 60, build-fuzz)
# What the fuzzers find lands in BUILD_DIR/tests/fuzz (crash-*, new inputs
# in corpus_*); a crash becomes a test of its own before it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DKELVANE_FUZZ=ON -DKELVANE_SANITIZE=address,undefined \
      -Dfuzz_seconds="$seconds"
cmake --build "$build" -j 6 --target kelvane_fuzz_targets kelvane_command_fuzz
# One target at a time, each with the whole time it was given.
(cd "$build" && ctest --output-on-failure -L fuzz --timeout $((seconds + 120)))
