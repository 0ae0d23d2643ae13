#!/usr/bin/env bash
# Builds Quillfen and runs the whole test suite inside a fresh network namespace.
#   scripts/test.sh                 # normal build in build/
#   QUILLFEN_SANITIZE='address;undefined' scripts/test.sh   # a checking build
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"

sanitize=${QUILLFEN_SANITIZE:-}
build=${QUILLFEN_BUILD_DIR:-$root/build}
build_type=RelWithDebInfo
if [ -n "$sanitize" ]; then
  build=${QUILLFEN_BUILD_DIR:-$root/build-$(echo "$sanitize" | tr ';' '-')}
  build_type=Debug
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=$build_type "-DQUILLFEN_SANITIZE=$sanitize" >/dev/null
cmake --build "$build" -j"$(nproc)"

# The news page's web engine runs without its sandbox here (root, containers).
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=offscreen
cd "$build"
"$root/scripts/in-netns.sh" ctest --output-on-failure -j2 "$@"
