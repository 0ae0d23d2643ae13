#!/usr/bin/env bash
# The Windows test stage: the Windows program and its tests cross-built
# (scripts/build-windows.sh, the libraries from its cache), then run by ctest
# under Wine inside a fresh network namespace with only loopback up, under a
# virtual display, with a Wine prefix of their own that reports Windows 10
# and keeps its windows from a window manager (there is none).
#
#   scripts/windows-tests.sh [--build DIR] [--linux-build DIR] [--jobs N] [ctest args...]
#
# DIR defaults to build-windows-tests. The Linux build (default build) gives
# quillfen-publish, the seed server of the Windows swarm and end-to-end tests;
# without it this stage fails at once. Tests that cannot
# apply to Windows are labelled left-out: they are listed with their reasons
# and not run. Fails on any failed test; every wait is bounded.
set -euo pipefail
export LC_ALL=C.UTF-8
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=build-windows-tests linux_build=build jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?}; shift 2 ;;
    --linux-build) linux_build=${2:?}; shift 2 ;;
    --jobs) jobs=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 0 ;;
    *) break ;;
  esac
done
log() { printf '[windows-tests %s] %s\n' "$(date +%T)" "$*"; }
# Started with no HOME (env -i), Wine and the library cache need one all the same.
[ -n "${HOME:-}" ] || export HOME=$(getent passwd "$(id -u)" | cut -d: -f6)

if [ "${QUILLFEN_IN_NETNS:-}" != 1 ]; then
  mkdir -p "$build"
  build=$(cd "$build" && pwd)
  [ -x "$linux_build/tools/quillfen-publish" ] || {
    echo "windows-tests: no $linux_build/tools/quillfen-publish: build the Linux program first" \
      "(cmake -S . -B build -G Ninja && cmake --build build)" >&2; exit 1; }
  publish=$(cd "$linux_build" && pwd)/tools/quillfen-publish
  log "building the Windows program and its tests in $build"
  started=$SECONDS
  "$top/scripts/build-windows.sh" --build "$build" --jobs "$jobs" -DQUILLFEN_BUILD_TESTS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$top/tests/windows/wine-run.sh" \
    -DQUILLFEN_LINUX_PUBLISH_TOOL="$publish"
  cmake --build "$build" --parallel "$jobs"
  log "built in $((SECONDS - started)) s"
  exec "$top/scripts/in-netns.sh" "$0" --build "$build" --jobs "$jobs" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-windows-tests.XXXXXX")
pids=()
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then timeout 30 wineserver -k 2>/dev/null || true; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  log "FAIL: $*"
  for f in "$work"/*.log; do [ -s "$f" ] && { echo "----- $(basename "$f")"; tail -n 15 "$f"; }; done
  exit 1
}
# shellcheck source=../tests/support/wait_for.sh
. "$top/tests/support/wait_for.sh"

log "virtual display"
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start within 20 s"
export DISPLAY=":$(head -n1 "$work/display")"
exec 5>&-

log "Wine prefix (Windows 10)"
# Wine's own server, started in this namespace and kept for the whole run;
# no Mono or Gecko installers.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
mkdir -p "$WINEPREFIX"
wineserver -p
timeout 180 wine cmd /c exit > "$work/wineboot.log" 2>&1 || fail "the Wine prefix was not made within 180 s"
timeout 60 wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f > "$work/reg.log" 2>&1 ||
  fail "Wine's version was not set"
# Xvfb runs no window manager. Wine's X11 driver hands its windows to one and,
# hiding a window, waits up to 2 s for it to answer: here in vain, so every
# hidden window (a close, a minimize to the tray) cost 2 s. Windows Wine keeps
# to itself are shown and hidden at once, as on Windows.
timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >> "$work/reg.log" 2>&1 ||
  fail "Wine's window handling was not set"

cd "$build"
echo "== left out of the Windows tests, and why:"
sed 's/^/   /' left-out-tests.txt
echo "== Windows tests in $build (under Wine)"
ctest --output-on-failure -j2 -LE left-out "$@"
