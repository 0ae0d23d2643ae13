#!/usr/bin/env bash
# Builds Quillfen and runs the whole test suite, every session in it inside a
# fresh network namespace with only loopback up:
#   1. the normal build: unit, swarm, end-to-end and install tests (the
#      package test's Debian root is made or brought up to date first, while
#      the network is still there: scripts/package-root.sh);
#   2. the Windows program and its tests, cross-built and run under Wine
#      against the Linux build's seed server (scripts/windows-tests.sh; the
#      Windows libraries come from their cache, built once);
#   3. the fuzz targets, each for a bounded time (FUZZ_SECONDS, default 60);
#   4. an AddressSanitizer + UndefinedBehaviorSanitizer build: the unit and swarm tests;
#   5. a ThreadSanitizer build: the same.
#   scripts/test.sh --quick     only step 1
#   scripts/test.sh --windows   only steps 1 (its build, no tests) and 2
#   scripts/test.sh -R engine   extra arguments go to every ctest run
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=0 windows_only=0
if [ "${1:-}" = --quick ]; then quick=1; shift; fi
if [ "${1:-}" = --windows ]; then windows_only=1; shift; fi
"$root/scripts/install-deps.sh"

# The news page's web engine cannot use its sandbox as root or in a container.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {  # build-dir build-type sanitizers ctest-args...
  local build=$1 type=$2 sanitize=$3; shift 3
  local prepare=0
  [ -n "$sanitize" ] || prepare=1
  local bench=ON
  [ -z "$sanitize" ] || bench=OFF  # the checking builds need no benchmark programs
  echo "== build $build ($type${sanitize:+, sanitizers $sanitize})"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "-DQUILLFEN_SANITIZE=$sanitize" \
    -DQUILLFEN_BUILD_BENCH=$bench >/dev/null
  cmake --build "$build" -j"$jobs"
  local root_failed=0
  if [ $prepare = 1 ]; then
    echo "== Debian root for the package test"
    "$root/scripts/package-root.sh" "$build" || root_failed=1
  fi
  echo "== tests in $build"
  (cd "$build" && "$root/scripts/in-netns.sh" ctest --output-on-failure -j2 "$@")
  # Without their root the package tests skip themselves; here that is a
  # failure all the same, once the other tests have run.
  if [ $root_failed = 1 ]; then
    echo "== the Debian root for the package tests could not be made (scripts/package-root.sh, above): they did not run"
    return 1
  fi
}

run_windows() {
  echo "== Windows build and tests under Wine"
  local started=$SECONDS
  "$root/scripts/windows-tests.sh" --build "$root/build-windows-tests" --linux-build "$root/build" --jobs "$jobs" "$@"
  echo "== Windows stage took $((SECONDS - started)) s"
}

if [ $windows_only = 1 ]; then
  echo "== build $root/build (the Linux seed server of the Windows tests)"
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLFEN_SANITIZE= \
    -DQUILLFEN_BUILD_BENCH=ON >/dev/null
  cmake --build "$root/build" -j"$jobs"
  run_windows "$@"
  exit 0
fi

run_suite "$root/build" RelWithDebInfo "" "$@"
[ $quick = 1 ] && exit 0

run_windows "$@"

echo "== fuzzing"
"$root/scripts/fuzz.sh"

run_suite "$root/build-asan" Debug "address;undefined" -LE 'e2e|package' "$@"

run_suite "$root/build-tsan" Debug thread -LE 'e2e|package' "$@"
