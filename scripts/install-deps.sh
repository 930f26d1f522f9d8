#!/usr/bin/env bash
# Installs the Debian packages that Kelvane needs and the machine lacks.
#   scripts/install-deps.sh example   what building and the examples need
#   scripts/install-deps.sh clients   that, plus the real clients that the
#                                     client suite drives (Ant and its
#                                     script tasks)
#   scripts/install-deps.sh test      those, plus the test suite's tools
#   scripts/install-deps.sh bench     that, plus JPype and the JSR-223
#                                     engines Rhino, Jython and Groovy for
#                                     the performance suite's comparisons
set -euo pipefail

profile=${1:-test}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

packages=(cmake make g++ binutils regina-rexx libregina3-dev
          openjdk-17-jdk-headless libbsf-java libcommons-logging-java)
if [ "$profile" = clients ] || [ "$profile" = test ] || [ "$profile" = bench ]; then
  packages+=(ant ant-optional)
fi
if [ "$profile" = test ] || [ "$profile" = bench ]; then
  packages+=(libgtest-dev libbenchmark-dev junit5 g++-mingw-w64-i686
             binutils-mingw-w64-i686 g++-mingw-w64-x86-64
             binutils-mingw-w64-x86-64 wine wine32:i386 wine64 python3
             python3-matplotlib)
fi
if [ "$profile" = bench ]; then
  packages+=(python3-jpype librhino-java jython groovy)
fi
# The format check (scripts/check-format.sh) needs this very version; the
# fuzz targets need clang with its libFuzzer and sanitizer runtimes.
if [ "$profile" = test ] || [ "$profile" = bench ]; then
  packages+=(clang-format-14 clang-14 libclang-rt-14-dev)
fi

# The text tests also run under a Latin-9 locale, made here from the locales
# package's sources; without it they say so and are skipped.
if [ "$profile" = test ] || [ "$profile" = bench ]; then
  packages+=(locales)
fi
make_test_locale() {
  [ "$profile" = test ] || [ "$profile" = bench ] || return 0
  locale -a 2>/dev/null | grep -qix 'en_US.iso885915' && return 0
  $sudo localedef -i en_US -f ISO-8859-15 en_US.ISO-8859-15 ||
    echo "Could not make the locale en_US.ISO-8859-15; its tests will be skipped"
}
trap make_test_locale EXIT

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# The Windows tests run the 32-bit DLL under wine, which needs i386 packages
# (the 64-bit one runs under wine64).
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
