#!/usr/bin/env bash
# Installs what is missing, builds Kelvane, and runs the whole test suite:
#   1. the debug build: every test, with the lock checks compiled in;
#   1b. the release build: every test again against the optimised library
#      (the few that need the debug lock check skip themselves);
#   2. AddressSanitizer and UBSan over the tests labelled "sanitize";
#   3. ThreadSanitizer over the tests labelled "tsan";
#   4. the 32-bit and the 64-bit Windows DLL: their tables and their tests
#      under wine and wine64, then the two Windows zips;
#   5. as root, the Debian package: installed, used and purged again.
# It ends with one line "tests: N passed, M failed, K skipped".
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test || exit 1
jobs=$(nproc)
passed=0
failed=0
skipped=0
log=$(mktemp)

# tally: adds up the counts of the last ctest summary in $log. No summary
# at all counts as one failure: that ctest could not run, or ran no test.
tally() {
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "No test summary from $1"
    failed=$((failed + 1))
    return 1
  fi
  local bad total skips
  bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  # ctest counts a skipped test among the passed ones; its list of tests
  # that did not run names each with "(Skipped)".
  skips=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log" || true)
  passed=$((passed + total - bad - skips))
  failed=$((failed + bad))
  skipped=$((skipped + skips))
  [ "$bad" -eq 0 ]
}

# run_ctest BUILD_DIR CTEST_ARGS...
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
  tally "$dir"
}

# build DIR CMAKE_ARGS...: configures and builds; a failed build counts as a
# failure and skips that build's tests.
build() {
  local dir=$1
  shift
  if cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j "$jobs"; then
    return 0
  fi
  echo "Build in $dir failed"
  failed=$((failed + 1))
  return 1
}

if build build -DCMAKE_BUILD_TYPE=Debug; then
  run_ctest build
fi
# A hang here (a lock taken twice, say) must end as a failure.
if build build-release -DCMAKE_BUILD_TYPE=Release; then
  run_ctest build-release --timeout 300
fi
if build build-asan -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=address,undefined; then
  run_ctest build-asan -L sanitize
fi
if build build-tsan -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=thread; then
  run_ctest build-tsan -L tsan
fi
# The Windows script configures, builds and checks the DLL of one
# architecture, then runs its ctest under wine; a failure before that ctest
# still counts.
for arch in x86 x64; do
  dir=build-mingw
  [ "$arch" = x64 ] && dir=build-mingw64
  scripts/windows-tests.sh "$arch" "$dir" 2>&1 | tee "$log"
  windows_rc=${PIPESTATUS[0]}
  if tally "$dir" && [ "$windows_rc" -ne 0 ]; then
    failed=$((failed + 1))
  fi
done
rm -f "$log"

# The two Windows zips, with the debug build's kelvane.jar, unpacked and
# checked; they count as one test.
if scripts/windows-package.sh build; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

# As root, the Debian package is built, installed, used and purged; it
# counts as one test.
if [ "$(id -u)" -eq 0 ]; then
  if scripts/package-test.sh; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
fi

echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
