#!/usr/bin/env bash
# Installs what is missing, builds Kelvane, and runs the main example: a Rexx
# program that starts Java in its own process and uses it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh example
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF
cmake --build build-example -j "$(nproc)"

# libjvm.so is loaded at run time and is not on the loader's path on Debian:
# the library looks for it under JAVA_HOME, the JDK that built the jar.
export JAVA_HOME="${JAVA_HOME:-$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")}"
export LD_LIBRARY_PATH="$PWD/build-example${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export CLASSPATH="$PWD/build-example/kelvane.jar:/usr/share/java/bsf.jar"
regina examples/java_from_rexx.rexx
