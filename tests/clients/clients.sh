#!/usr/bin/env bash
# Real clients of Kelvane, one case a call: a plain BSF host in each order of
# the class path, Ant with both script managers and scriptdef, jrunscript,
# two class loaders in one VM, and the library where the VM's library path
# does not lead. Every Java VM runs with -Xcheck:jni, and a case fails on its
# warnings as on a wrong result.
#
#   tests/clients/clients.sh CASE
#   tests/clients/clients.sh --list     the cases, one a line
#
# The environment says what to run against:
#   KELVANE_JAR          kelvane.jar (of the build, or /usr/share/java's)
#   KELVANE_LIBRARY_DIR  the folder of libKelvane_OREXX.so; empty for an
#                        installed package, whose library the loader and
#                        the VM find by themselves
#   KELVANE_WORK         a scratch folder of this case's own
#   JAVA_HOME            the JDK (java, jrunscript)
# A case prints "ok - ..." lines and ends with 0, or prints "FAIL: ..." and
# ends with 1.
set -uo pipefail
cases="bsf_kelvane_first bsf_bsf_first bsf_bsf_file_first ant ant_task_loaders
jrunscript runner_example two_loaders library_elsewhere"
if [ "${1:-}" = --list ]; then
  printf '%s\n' $cases
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
case_name=${1:?usage: clients.sh CASE}
jar=${KELVANE_JAR:?}
libdir=${KELVANE_LIBRARY_DIR:-}
work=${KELVANE_WORK:?}
java_home=${JAVA_HOME:?}
java=$java_home/bin/java
bsf_link=/usr/share/java/bsf.jar
bsf_file=$(readlink -f "$bsf_link")
unset CLASSPATH
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok - $*"; }

# run NAME COMMAND...: runs the command with its output in NAME.out, shows
# it, and answers the command's exit code. -Xcheck:jni's complaints fail
# the case.
run() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>&1
  local rc=$?
  sed "s/^/  $name | /" "$work/$name.out"
  if grep -qE 'WARNING in native method|FATAL ERROR in native method|JNI local refs: [0-9]+, exceeds capacity' \
       "$work/$name.out"; then
    fail "$name: -Xcheck:jni complained"
  fi
  return $rc
}
# has NAME TEXT: the output of NAME holds TEXT.
has() { grep -qF -- "$2" "$work/$1.out"; }

libopt=()
[ -n "$libdir" ] && libopt=("-Djava.library.path=$libdir")

case $case_name in
  bsf_kelvane_first | bsf_bsf_first | bsf_bsf_file_first)
    # BSFManager with no call of RexxEngine.register(): BSF finds the engine
    # by the language name alone, wherever kelvane.jar stands.
    case $case_name in
      bsf_kelvane_first) cp="$jar:$bsf_link" ;;
      bsf_bsf_first) cp="$bsf_link:$jar" ;;
      bsf_bsf_file_first) cp="$bsf_file:$jar" ;;
    esac
    run host "$java" -Xcheck:jni "${libopt[@]}" -cp "$cp" "$here/BsfHost.java"
    rc=$?
    [ $rc -eq 0 ] || fail "the BSF host exited with $rc"
    has host "BsfHost: done" || fail "the BSF host did not finish"
    # What the scripts said went to the host's System.out only.
    if grep -q "said to the host" "$work/host.out"; then
      fail "SAY wrote past System.out to the process's standard output"
    fi
    ;;

  ant)
    # Kelvane on Ant's class path: both managers, scriptdef, and a failing
    # script, each with its output in Ant's log under the task's name.
    ant_cmd=(env "ANT_OPTS=-Xcheck:jni ${libopt[*]}" ant -noinput -noclasspath -nouserlib
             -f "$here/ant/build.xml" -lib "$jar")
    run ant "${ant_cmd[@]}" -logfile "$work/ant.log" scripts scriptdef
    rc=$?
    sed 's/^/  ant.log | /' "$work/ant.log"
    [ $rc -eq 0 ] || fail "ant exited with $rc"
    for line in "[script] javax manager: 42" "[script] bsf manager: set by Rexx" \
                "[echo] Ant reads: set by Rexx" "[greet] hello, Ada" "[greet] hello, Grace"; do
      if grep -qF -- "$line" "$work/ant.log"; then ok "the log shows $line"
      else fail "the log lacks $line"; fi
    done
    run ant_fails "${ant_cmd[@]}" -logfile "$work/ant_fails.log" fails
    rc=$?
    sed 's/^/  ant_fails.log | /' "$work/ant_fails.log"
    [ $rc -ne 0 ] || fail "a failing Rexx script did not fail the build"
    for line in "[script] about to fail" \
                "[script] Error 41 running \"ANT\", line 3: Bad arithmetic conversion" \
                "BUILD FAILED"; do
      if grep -qF -- "$line" "$work/ant_fails.log"; then ok "the failure's log shows $line"
      else fail "the failure's log lacks $line"; fi
    done
    grep -A1 -F "BUILD FAILED" "$work/ant_fails.log" | grep -qF 'line 3: Bad arithmetic conversion' ||
      fail "Ant's failure message does not name the Rexx line"
    ;;

  ant_task_loaders)
    # Each script task with a class path of its own, so a class loader of
    # its own: the second task loads Kelvane's classes a second time.
    run ant "env" "ANT_OPTS=-Xcheck:jni ${libopt[*]}" ant -noinput -noclasspath -nouserlib \
      -f "$here/ant/build.xml" "-Dkelvane.path=$jar" -logfile "$work/ant.log" scripts
    rc=$?
    sed 's/^/  ant.log | /' "$work/ant.log"
    cp "$work/ant.log" "$work/ant.out"
    [ $rc -eq 0 ] || fail "ant exited with $rc"
    for line in "[script] javax manager: 42" "[script] bsf manager: set by Rexx"; do
      grep -qF -- "$line" "$work/ant.log" && ok "the log shows $line" || fail "the log lacks $line"
    done
    ;;

  jrunscript)
    jrunscript=$java_home/bin/jrunscript
    run expression "$jrunscript" -J-Xcheck:jni "${libopt[@]/#/-J}" -cp "$jar" -l rexx \
      -e "say 6 * 7; say BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4)"
    rc=$?
    [ $rc -eq 0 ] || fail "jrunscript -e exited with $rc"
    [ "$(grep -v '^Picked up' "$work/expression.out")" = "$(printf '42\n4')" ] &&
      ok "jrunscript -e prints what the expression says" || fail "jrunscript -e printed something else"
    printf '%s\n' "parse arg first" "say 'first argument:' first" \
      "say 'Java' BSF('invokeStatic', 'java.lang.System', 'getProperty', 'java.version')" \
      >"$work/script.rex"
    run file "$jrunscript" -J-Xcheck:jni "${libopt[@]/#/-J}" -cp "$jar" -l rexx -f "$work/script.rex" one
    rc=$?
    [ $rc -eq 0 ] || fail "jrunscript -f exited with $rc"
    has file "first argument: one" && has file "Java 17" &&
      ok "jrunscript -f runs the file with its argument" || fail "jrunscript -f printed something else"
    printf '%s\n' "say 'before'" "x = 1 + 'one'" >"$work/fails.rex"
    run fails "$jrunscript" "${libopt[@]/#/-J}" -cp "$jar" -l rexx -f "$work/fails.rex"
    has fails 'Rexx error 41 in' && has fails 'line 2: Bad arithmetic conversion' &&
      ok "jrunscript reports the failing Rexx line" || fail "jrunscript's report lacks the Rexx line"
    ;;

  runner_example)
    # The main example, Java first: java -jar runs it, and it skips its
    # own setup.
    run example "$java" -Xcheck:jni -jar "$jar" "$repo/examples/java_from_rexx.rexx"
    rc=$?
    [ $rc -eq 0 ] || fail "the example exited with $rc"
    while read -r pattern; do
      grep -qE -- "$pattern" "$work/example.out" && ok "the example prints /$pattern/" ||
        fail "the example's output lacks /$pattern/"
    done <"$repo/tests/rexx_java/example.stdout_patterns"
    ! has example "already registered" || fail "the example registered the package a second time"
    ;;

  two_loaders)
    run loaders "$java" -Xcheck:jni "${libopt[@]}" "$here/TwoLoaders.java" "$jar"
    rc=$?
    [ $rc -eq 0 ] || fail "two class loaders: exit $rc"
    ;;

  library_elsewhere)
    # Rexx first; the VM's library path leads to an empty folder, not to
    # the library that the Rexx program loaded.
    mkdir -p "$work/empty"
    export JAVA_HOME=$java_home
    export CLASSPATH=$jar
    if [ -n "$libdir" ]; then
      unset LD_LIBRARY_PATH
      export REGINA_ADDON_DIR=$libdir
    fi
    run rexx regina "$here/library_path.rexx" "$work/empty"
    rc=$?
    [ $rc -eq 0 ] || fail "the Rexx program exited with $rc"
    has rexx "library path $work/empty" && has rexx "max 4" &&
      ok "Java answers with its library path elsewhere" || fail "the Rexx program printed something else"
    ;;

  *)
    echo "clients.sh: no case $case_name" >&2
    exit 2
    ;;
esac

[ $failures -eq 0 ] || exit 1
echo "ok - $case_name"
