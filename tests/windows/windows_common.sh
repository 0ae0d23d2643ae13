# Shared by the Windows test scripts; sourced, not run. The sourcing script
# sets 'name' (for its log lines). They run inside the network namespace of
# the Windows stage (scripts/windows-tests.sh), with its display and Wine
# prefix unless they make their own; each uses a tracker port and loopback
# addresses of its own, so that they can run side by side.
#
# Gives a work folder (removed on exit with everything started in it),
# bounded waits (tests/support/wait_for.sh), and the Linux side of a swarm:
# opentracker and the seed server quillfen-publish.
set -euo pipefail
export LC_ALL=C.UTF-8
src=${QUILLFEN_SOURCE_DIR:?}
build=${QUILLFEN_BUILD_DIR:?}
publish=${QUILLFEN_LINUX_PUBLISH_TOOL:-}
[ "${QUILLFEN_IN_NETNS:-}" = 1 ] ||
  { echo "$name: runs inside the Windows stage's network namespace (scripts/windows-tests.sh)" >&2; exit 2; }
[ -x "$publish" ] || { echo "$name: no Linux quillfen-publish (QUILLFEN_LINUX_PUBLISH_TOOL='$publish')" >&2; exit 1; }
# shellcheck source=../support/wait_for.sh
. "$src/tests/support/wait_for.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-$name.XXXXXX")
mkdir -p "$work/logs"
pids=()
own_wineserver=0
log() { printf '[%s %s] %s\n' "$name" "$(date +%T)" "$*"; }
cleanup() {
  exec 2>/dev/null  # no word about the programs that are ended here
  if [ $own_wineserver = 1 ]; then timeout 30 wineserver -k || true; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  log "FAIL: $*"
  if declare -F on_fail >/dev/null; then on_fail; fi
  for f in "$work"/logs/*.log; do
    [ -s "$f" ] && { echo "----- $(basename "$f")"; tail -n 20 "$f"; }
  done
  exit 1
}
# A Unix path as Windows programs under Wine see it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# opentracker on 127.0.0.1:PORT, serving the torrent's info-hash alone.
start_tracker() {  # port torrent
  mkdir -p "$work/tracker"
  "$publish" info-hash "$2" > "$work/tracker/whitelist"
  local user=()
  [ "$(id -u)" -ne 0 ] || user=(-u nobody)
  opentracker -i 127.0.0.1 -p "$1" -P "$1" -d "$work/tracker" -w whitelist "${user[@]}" \
    > "$work/logs/tracker.log" 2>&1 &
  pids+=($!)
  tracker_port=$1 tracker_torrent=$2
}
# The Linux seed server on ADDRESS, seeding FOLDER; returns once the tracker
# knows it as a seed.
start_seeder() {  # address folder
  "$publish" seed "$tracker_torrent" "$2" --bind "$1" > "$work/logs/seeder.log" 2>&1 &
  pids+=($!)
  local hash
  hash=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(bytes.fromhex(sys.argv[1])))' \
    "$(cat "$work/tracker/whitelist")")
  seed_known() {
    curl -s --max-time 5 "http://127.0.0.1:$tracker_port/scrape?info_hash=$hash" | grep -q 'completei[1-9]'
  }
  wait_for 120 seed_known || fail "the seed on $1 never registered with the tracker within 120 s"
}
