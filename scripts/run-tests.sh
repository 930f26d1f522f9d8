#!/usr/bin/env bash
# Installs what is missing, builds Kelvane, and runs the test suite in
# stages; without arguments all of them, in this order:
#   format   every C++ file laid out as .clang-format says
#            (scripts/check-format.sh); counts as one test;
#   debug    the debug build: every test but the clients' ones, with the
#            lock checks compiled in;
#   release  the release build: the same tests against the optimised
#            library (the few that need the debug lock check skip themselves);
#   asan     AddressSanitizer and UBSan over the tests labelled "sanitize";
#   tsan     ThreadSanitizer over the tests labelled "tsan";
#   windows  the 32-bit and the 64-bit Windows DLL: their tables and their
#            tests under wine and wine64 (scripts/windows-tests.sh), then the
#            two Windows zips (scripts/windows-package.sh), which count as
#            one test;
#   package  as root, the Debian package: installed, used and purged again
#            (scripts/package-test.sh); counts as one test;
#   clients  in the debug build, the tests labelled "clients": programs that
#            use Kelvane as its users' tools do;
#   fuzz     with clang's libFuzzer, ASan and UBSan, each fuzz target for a
#            short while over its seed corpus (scripts/fuzz.sh runs them
#            longer).
#   scripts/run-tests.sh [STAGE...]        e.g. scripts/run-tests.sh debug asan
# Every build treats compiler warnings as errors (KELVANE_WERROR=ON).
# When a stage failed, the line before the last names the failed stages;
# the last line is always "tests: N passed, M failed, K skipped".
set -uo pipefail
cd "$(dirname "$0")/.."

all_stages=(format debug release asan tsan windows package clients fuzz)
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  case " ${all_stages[*]} " in
    *" $stage "*) ;;
    *)
      echo "run-tests: there is no stage '$stage'; the stages are:" \
           "${all_stages[*]}" >&2
      exit 2
      ;;
  esac
done

scripts/install-deps.sh test || exit 1
# CMake reads this in every configure, also in the scripts called below.
export KELVANE_WERROR=ON
jobs=$(nproc)
passed=0
failed=0
skipped=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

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

# pass_or_fail COMMAND...: a command that counts as one test.
pass_or_fail() {
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

# The clients' tests run in their own stage only.
not_clients=(-LE '^clients$')

stage_format() {
  pass_or_fail scripts/check-format.sh
}

stage_debug() {
  build build -DCMAKE_BUILD_TYPE=Debug && run_ctest build "${not_clients[@]}"
}

stage_release() {
  # A hang here (a lock taken twice, say) must end as a failure.
  build build-release -DCMAKE_BUILD_TYPE=Release &&
    run_ctest build-release --timeout 300 "${not_clients[@]}"
}

stage_asan() {
  build build-asan -DCMAKE_BUILD_TYPE=Debug \
        -DKELVANE_SANITIZE=address,undefined &&
    run_ctest build-asan -L sanitize
}

stage_tsan() {
  build build-tsan -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=thread &&
    run_ctest build-tsan -L tsan
}

stage_windows() {
  # The Windows script configures, builds and checks the DLL of one
  # architecture, then runs its ctest under wine; a failure before that
  # ctest still counts.
  local arch dir windows_rc
  for arch in x86 x64; do
    dir=build-mingw
    [ "$arch" = x64 ] && dir=build-mingw64
    scripts/windows-tests.sh "$arch" "$dir" 2>&1 | tee "$log"
    windows_rc=${PIPESTATUS[0]}
    if tally "$dir" && [ "$windows_rc" -ne 0 ]; then
      failed=$((failed + 1))
    fi
  done
  # The two zips, with the debug build's kelvane.jar, unpacked and checked.
  pass_or_fail scripts/windows-package.sh build
}

stage_package() {
  # The package is built, installed, used and purged; that needs root.
  if [ "$(id -u)" -ne 0 ]; then
    echo "package: needs root; skipped"
    skipped=$((skipped + 1))
    return
  fi
  pass_or_fail scripts/package-test.sh
}

stage_clients() {
  build build -DCMAKE_BUILD_TYPE=Debug || return
  (cd build && ctest --output-on-failure -j "$jobs" -L '^clients$') 2>&1 |
    tee "$log"
  if grep -q '^No tests were found' "$log"; then
    echo "clients: no test is labelled clients; none ran"
    return
  fi
  tally build
}

stage_fuzz() {
  # Fuzzer coverage reaches every object, so only the fuzz targets link.
  if ! cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug \
         -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
         -DKELVANE_FUZZ=ON -DKELVANE_SANITIZE=address,undefined ||
     ! cmake --build build-fuzz -j "$jobs" \
         --target kelvane_fuzz_targets kelvane_command_fuzz; then
    echo "Build in build-fuzz failed"
    failed=$((failed + 1))
    return
  fi
  run_ctest build-fuzz -L fuzz
}

failed_stages=()
for stage in "${stages[@]}"; do
  echo "run-tests: stage $stage"
  before=$failed
  "stage_$stage"
  [ "$failed" -gt "$before" ] && failed_stages+=("$stage")
done

if [ ${#failed_stages[@]} -ne 0 ]; then
  echo "failed stages: ${failed_stages[*]}"
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
