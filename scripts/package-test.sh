#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg -i, runs a Rexx program,
# a Java program and the client suite (tests/clients) against the installed
# files with no LD_LIBRARY_PATH, CLASSPATH or JAVA_HOME, and purges the
# package again. Needs root. Whatever
# happens midway, the package is purged before the script ends, and a
# kelvane package that was installed before is never touched.
#   scripts/package-test.sh [BUILD_DIR]     (default build-package)
# It ends with "package test: passed" or "package test: failed".
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
repo=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: needs root (dpkg -i)" >&2
  exit 1
fi
scripts/install-deps.sh clients || exit 1

# One package test at a time on this machine: dpkg has one lock, and a purge
# must not pull the files from under another run.
exec 9>/var/lock/kelvane-package-test.lock
flock 9

if dpkg-query -W -f='${Status}' kelvane 2>/dev/null | grep -q 'install ok'; then
  echo "package-test: kelvane is installed already; not replacing it" >&2
  exit 1
fi

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    dpkg --purge kelvane >/dev/null 2>&1 || echo "package-test: purge failed" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

failures=0
check() {  # check LABEL COMMAND...: runs the command, counts a failure
  local label=$1
  shift
  if "$@"; then echo "ok - $label"; else echo "FAIL: $label"; failures=$((failures + 1)); fi
}
# contains FILE TEXT: the file holds the text.
contains() { grep -qF -- "$2" "$1"; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" >/dev/null || exit 1
(cd "$build" && cpack -G DEB >/dev/null) || exit 1
deb=$(ls "$build"/kelvane_*.deb | head -n 1)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends

installed=1
dpkg -i "$deb" >/dev/null || exit 1
dpkg -L kelvane | sort | while read -r f; do [ -d "$f" ] || echo "$f"; done >"$work/files"
echo "installed files:"
sed 's/^/  /' "$work/files"

# The programs run in a scratch folder, with a bare environment: PATH names
# only the system's folders, so java and regina are the installed ones.
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8)

cp "$repo/examples/java_from_rexx.rexx" "$work/"
(cd "$work" && "${clean_env[@]}" regina "$work/java_from_rexx.rexx") >"$work/rexx.out" 2>&1
rexx_rc=$?
sed 's/^/  | /' "$work/rexx.out"
check "the Rexx program exits 0" test "$rexx_rc" -eq 0
check "the Rexx program reaches Java" contains "$work/rexx.out" "Java 17"
check "the Rexx program reports BSF's failure text" \
  contains "$work/rexx.out" "NumberFormatException"

cp "$repo/examples/JavaRunsRexx.java" "$repo/examples/greet_names.rexx" "$work/"
(cd "$work" && "${clean_env[@]}" java -cp /usr/share/java/kelvane.jar \
   JavaRunsRexx.java greet_names.rexx) >"$work/java.out" 2>&1
java_rc=$?
sed 's/^/  | /' "$work/java.out"
check "the Java program exits 0" test "$java_rc" -eq 0
check "the Java program runs Rexx" contains "$work/java.out" "Rexx says 6 * 7 = 42"
check "the Rexx script works with the Java list" \
  contains "$work/java.out" "The list is now [Ada, Grace, Rexx]"

# The jar as a program: its version, and a script that calls Java.
(cd "$work" && "${clean_env[@]}" java -jar /usr/share/java/kelvane.jar --version) \
  >"$work/version.out" 2>&1
sed 's/^/  | /' "$work/version.out"
check "the jar reports the package's version" \
  contains "$work/version.out" "Kelvane $(dpkg-deb --field "$deb" Version)"
echo "say 'max:' BSF('invokeStatic', 'java.lang.Math', 'max', 3, 4)" >"$work/max.rex"
(cd "$work" && "${clean_env[@]}" java -jar /usr/share/java/kelvane.jar max.rex) \
  >"$work/runner.out" 2>&1
runner_rc=$?
sed 's/^/  | /' "$work/runner.out"
check "java -jar runs a Rexx script that calls Java" \
  test "$runner_rc" -eq 0 -a "$(cat "$work/runner.out")" = "max: 4"

# The client suite (tests/clients/clients.sh) against the installed files:
# kelvane.jar from /usr/share/java, the library where the loader and the VM
# find it by themselves.
java_home=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
for client in $(bash "$repo/tests/clients/clients.sh" --list); do
  "${clean_env[@]}" KELVANE_JAR=/usr/share/java/kelvane.jar KELVANE_LIBRARY_DIR= \
    KELVANE_WORK="$work/clients/$client" JAVA_HOME="$java_home" \
    bash "$repo/tests/clients/clients.sh" "$client" >"$work/client.out" 2>&1
  client_rc=$?
  sed 's/^/  | /' "$work/client.out"
  check "client $client against the package" test "$client_rc" -eq 0
done

dpkg --purge kelvane >/dev/null && installed=0
# none_left: no file of the package is there any more.
none_left() {
  local f
  while read -r f; do
    if [ -e "$f" ] || [ -L "$f" ]; then return 1; fi
  done <"$work/files"
}
check "the purge removes every file" none_left

if [ "$failures" -eq 0 ]; then
  echo "package test: passed"
else
  echo "package test: failed ($failures)"
  exit 1
fi
