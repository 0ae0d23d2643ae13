#!/usr/bin/env bash
# Runs a command inside a fresh network namespace with only loopback up, so
# that nothing it does can reach beyond this machine.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
[ $# -gt 0 ] || { echo "usage: in-netns.sh COMMAND [ARGS]" >&2; exit 2; }
if [ "${QUILLFEN_IN_NETNS:-}" = 1 ]; then exec "$@"; fi
flags=(-n)
[ "$(id -u)" -eq 0 ] || flags=(-r -n)
export QUILLFEN_IN_NETNS=1
exec unshare "${flags[@]}" -- bash -c 'ip link set lo up && exec "$@"' in-netns "$@"
