#!/usr/bin/env bash
# Runs the performance suite in one go and puts its figures side by side:
#   scripts/run-benchmarks.sh
#       builds a Release tree in build-bench, runs every *_benchmark binary,
#       the Rexx-loop driver, (when installed) the JPype script, and the
#       JSR-223 driver with the peers that are installed, prints
#       the table and writes docs/performance.md with docs/performance.png;
#   scripts/run-benchmarks.sh --smoke BUILD OUT
#       the same pieces from the built tree BUILD with tiny counts and the
#       JVM's JNI checks on, writing into OUT: it keeps the suite working and
#       judges no figure.
# benchmarks/README.md says how a binary takes part.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

smoke=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  build=$(cd "$2" && pwd)
  out=$3
else
  scripts/install-deps.sh bench
  build=$source/build-bench
  out=$source/docs
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF
  cmake --build "$build" -j "$(nproc)"
fi
raw=$out/benchmark-runs
rm -rf "$raw"
mkdir -p "$raw"

# The JDK that the tree was built with: the home of its jni.h.
java_home=$(dirname "$(sed -n 's/^JAVA_INCLUDE_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")")
bsf_jar=$(sed -n 's/^KELVANE_BSF_JAR:[A-Z]*=//p' "$build/CMakeCache.txt")
logging_jar=$(sed -n 's/^KELVANE_COMMONS_LOGGING_JAR:[A-Z]*=//p' "$build/CMakeCache.txt")
bench_jar=$build/benchmarks/kelvane-bench.jar
classpath=$bench_jar:$build/kelvane.jar:$bsf_jar:$logging_jar
export JAVA_HOME=$java_home
export LD_LIBRARY_PATH=$build${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# The loops run in several processes, Kelvane's and JPype's taking turns:
# a case's time on this machine can nearly double within seconds (a virtual
# machine on a shared host: every case of a process moves alike, pinned or
# not), so each figure is the median of the processes' medians, and each
# ratio to JPype the median over the pairs of processes that ran back to
# back, printed with its spread. Each JPype process also runs the driver's
# Rexx loops in its own VM, a round of either in turn: the steadiest
# comparison of the two.
if [ $smoke -eq 1 ]; then
  native_flags=(--benchmark_min_time=0.001 --benchmark_repetitions=1)
  rounds=2 calls=50 processes=1 java_flags=(-Xcheck:jni)
  jsr_rounds=2 jsr_runs=5 jsr_processes=1
else
  native_flags=(--benchmark_repetitions=7 --benchmark_report_aggregates_only=true)
  rounds=11 calls=20000 processes=9 java_flags=()
  jsr_rounds=11 jsr_runs=20000 jsr_processes=5
fi

# The JSR-223 engines from Debian that a Java user would compare with ours;
# a peer whose package is missing is left out with a note.
jsr_classpath=$classpath
jsr_notes=()
jsr_engines=(rexx)
# Each engine starts with only its own jar beside ours: the manager makes
# every factory it finds, as it would not for a user of that one engine.
declare -A jsr_jar=([rexx]=)
for peer in rhino:/usr/share/java/js.jar:librhino-java jython:/usr/share/java/jython.jar:jython \
            groovy:/usr/share/java/groovy-all.jar:groovy; do
  IFS=: read -r engine jar package <<<"$peer"
  if [ -f "$jar" ]; then
    jsr_classpath=$jsr_classpath:$jar
    jsr_engines+=("$engine")
    jsr_jar[$engine]=:$jar
  else
    jsr_notes+=("$engine is left out: the package $package is not installed (scripts/install-deps.sh bench installs it).")
  fi
done

# The share of the CPUs' time that the host gave to others since boot, as
# the kernel counts it: "steal" in /proc/stat.
steal_jiffies() { awk '/^cpu /{print $9, $2+$3+$4+$5+$6+$7+$8+$9}' /proc/stat; }
steal_start=$(steal_jiffies)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
failures=0
native=()
for binary in "$build"/benchmarks/*_benchmark; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary")
  echo "== $name"
  if "$binary" "${native_flags[@]}" --benchmark_out="$raw/$name.json" \
       --benchmark_out_format=json; then
    native+=("$raw/$name.json")
  else
    echo "$name failed"
    failures=$((failures + 1))
  fi
done

# Java with the suite's VM options, the class path $1 and the native
# references: the drivers' way of running.
bench_java() {
  local path=$1
  shift
  "$java_home/bin/java" "${java_flags[@]}" -cp "$path" \
    -Dkelvane.bench.reference="$build/benchmarks/libkelvane_bench_reference.so" "$@"
}

# One process of the Rexx loops: the driver, then the Rexx-first program,
# into one file.
run_rexx_loops() {
  local file=$raw/rexx.$1.tsv
  echo "== Rexx-loop driver and Rexx-first loop, process $1"
  if ! bench_java "$classpath" org.telvix.bench.RexxLoopDriver "$rounds" "$calls" >"$file"; then
    echo "the Rexx-loop driver failed"
    failures=$((failures + 1))
    return
  fi
  if CLASSPATH=$classpath regina benchmarks/rexx_loop/rexx_first.rex "$rounds" "$calls" \
       "${java_flags[@]}" >"$raw/rexx_first.$1.tsv" &&
     ! grep -q '^FAIL' "$raw/rexx_first.$1.tsv"; then
    cat "$raw/rexx_first.$1.tsv" >>"$file"
  else
    cat "$raw/rexx_first.$1.tsv"
    echo "the Rexx-first loop failed"
    failures=$((failures + 1))
  fi
  rexx+=("$file")
  cat "$file"
}

run_jpype() {
  echo "== JPype, process $1"
  if /usr/bin/python3 benchmarks/jpype_calls.py "$rounds" "$calls" \
       "$classpath" --with-rexx >"$raw/jpype.$1.tsv"; then
    jpype+=("$raw/jpype.$1.tsv")
    cat "$raw/jpype.$1.tsv"
  else
    echo "the JPype script failed"
    failures=$((failures + 1))
  fi
}

# One process of the JSR-223 driver, whose engines' rounds take turns, then
# each engine's start in a fresh VM with only that engine's jar, into one
# file; the engines start in another order in each process.
run_jsr223() {
  local file=$raw/jsr223.$1.tsv
  echo "== JSR-223 engines, process $1"
  if ! bench_java "$jsr_classpath" org.telvix.bench.Jsr223Driver "$jsr_rounds" "$jsr_runs" >"$file"; then
    echo "the JSR-223 driver failed"
    failures=$((failures + 1))
    return
  fi
  local n=${#jsr_engines[@]} i engine
  for i in $(seq 0 $((n - 1))); do
    engine=${jsr_engines[$(((i + $1) % n))]}
    if ! bench_java "$classpath${jsr_jar[$engine]}" org.telvix.bench.Jsr223Driver --startup \
         "$engine" >>"$file"; then
      echo "the JSR-223 start of $engine failed"
      failures=$((failures + 1))
      return
    fi
  done
  jsr+=("$file")
  cat "$file"
}

have_jpype=0
/usr/bin/python3 -c 'import jpype' 2>/dev/null && have_jpype=1
rexx=()
jpype=()
# Process p of either side runs right before or after process p of the
# other, each side going first every other time.
for p in $(seq "$processes"); do
  if [ $have_jpype -eq 1 ] && [ $((p % 2)) -eq 0 ]; then
    run_jpype "$p"
    run_rexx_loops "$p"
  else
    run_rexx_loops "$p"
    [ $have_jpype -eq 0 ] || run_jpype "$p"
  fi
done

if [ $have_jpype -eq 1 ]; then
  if [ ${#jpype[@]} -eq "$processes" ] && [ ${#rexx[@]} -eq "$processes" ]; then
    jpype=(--jpype "${jpype[@]}")
  else
    jpype=(--jpype-note "The JPype column is empty: a process of either side failed in this run, so its processes cannot be paired.")
  fi
else
  jpype=(--jpype-note "The JPype column is empty: python3-jpype is not installed (scripts/install-deps.sh bench installs it).")
fi

jsr=()
for p in $(seq "$jsr_processes"); do
  run_jsr223 "$p"
done
[ ${#jsr[@]} -gt 0 ] || jsr=(/dev/null)

# The load at the start and at the end: on a shared machine it moves every
# figure, though less so the ratios, whose cases run side by side.
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
steal=$(steal_jiffies | awk -v start="$steal_start" \
  'BEGIN { split(start, s, " ") } { t = $2 - s[2]; printf "%.1f", (t > 0 ? 100 * ($1 - s[1]) / t : 0) }')
setting="Run on $(date -u +%Y-%m-%d) on $(nproc) cores of $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), Release build, load average $load_start at the start and $load_end at the end, $steal% of the CPUs' time taken by the host for others (steal); the Rexx loop makes $rounds rounds of $calls calls per case in each of $processes processes, JPype likewise, a process of each side in turn; the JSR-223 driver $jsr_rounds rounds of each case in each of $jsr_processes processes."
[ $smoke -eq 1 ] && setting="Smoke run: tiny counts, no figure means anything."
[ ${#rexx[@]} -gt 0 ] || rexx=(/dev/null)
/usr/bin/python3 benchmarks/report.py --native "${native[@]}" --rexx "${rexx[@]}" \
  "${jpype[@]}" --jsr223 "${jsr[@]}" --jsr223-note "${jsr_notes[*]:-}" \
  --markdown "$out/performance.md" --chart "$out/performance.png" \
  --setting "$setting" || failures=$((failures + 1))
[ $smoke -eq 1 ] || rm -rf "$raw"

if [ $failures -ne 0 ]; then
  echo "benchmarks: $failures piece(s) failed"
  exit 1
fi
