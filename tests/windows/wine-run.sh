#!/usr/bin/env bash
# Runs a Windows test program under Wine: ctest's emulator for the Windows
# build (CMAKE_CROSSCOMPILING_EMULATOR). The Wine prefix, its server and the
# display are the caller's (scripts/windows-tests.sh): they are made once for
# the whole run, not for each test.
#
# Wine hands no QT_* variable to the program; WINEQT_FORCE_STDERR_LOGGING
# reaches it as QT_FORCE_STDERR_LOGGING, so that QtTest's words come to ctest.
set -euo pipefail
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] ||
  { echo "wine-run: WINEPREFIX names no Wine prefix (scripts/windows-tests.sh makes one)" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "wine-run: no DISPLAY (scripts/windows-tests.sh starts one)" >&2; exit 2; }
export WINEDEBUG=${WINEDEBUG:--all} WINEQT_FORCE_STDERR_LOGGING=1
exec wine "$@"
