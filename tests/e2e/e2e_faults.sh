#!/usr/bin/env bash
# Faults with the real quillfen under a virtual display.
#
#   e2e_faults.sh kill
#
# kill: our seeder sends at most UPLOAD_LIMIT bytes a second, so the download
#       lasts long enough to be cut. quillfen is killed (SIGKILL) when about
#       30 %, 60 % and 90 % of the payload have been sent to it, and started
#       again each time. The last run must check what is on disk, complete the
#       payload byte-identical, verify it (the success question appears) and
#       end on a confirmed close. The seeder's count of bytes sent shows that
#       nothing received before a kill was fetched again beyond the pieces
#       that were in flight.
#
# The run gets its own network namespace (loopback only), display, profile
# and folders.
set -euo pipefail
case=${1:?usage: e2e_faults.sh kill}
src=${QUILLFEN_SOURCE_DIR:?}
build=${QUILLFEN_BUILD_DIR:?}

if [ "${E2E_IN_OWN_NETNS:-}" != 1 ]; then
  export E2E_IN_OWN_NETNS=1
  flags=(-n)
  unshare -n true 2>/dev/null || flags=(-r -n)
  exec unshare "${flags[@]}" -- bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

log() { printf '[e2e-faults %s %s] %s\n' "$case" "$(date +%T)" "$*"; }
fail() {
  log "FAIL: $*"
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$build/e2e-faults-$case-failure.png" 2>/dev/null &&
      log "screen at the failure: $build/e2e-faults-$case-failure.png"
  fi
  dump_logs
  exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-e2e-faults.XXXXXX")
pids=()
dump_logs() {
  for f in "$work"/logs/*.log; do
    [ -s "$f" ] || continue
    echo "----- $(basename "$f") (last lines)"
    tail -n 15 "$f"
  done
}
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Waits until a command succeeds, up to N seconds.
wait_for() {
  local seconds=$1; shift
  for ((t = 0; t < seconds * 5; t++)); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}

installer=Brantoria_CN_20091125.exe
torrent="$src/res/sample/$installer.torrent"
digest=$(cat "$src/res/sample/payload.md5")
publish="$build/tools/quillfen-publish"
mkdir -p "$work"/{logs,seed,download,tracker,config/Orvanel,run,tmp}
chmod 700 "$work/run"

# The sample payload, made once per build and shared with the other end-to-end tests.
cache="$build/e2e-payload"
mkdir -p "$cache"
(
  flock 9
  if ! cmp -s "$cache/$installer.torrent" "$torrent"; then
    "$publish" sample --out "$cache" >/dev/null
  fi
) 9>"$cache.lock"
cmp -s "$cache/$installer.torrent" "$torrent" || fail "the sample payload does not match res/sample"
cp "$cache/$installer" "$work/seed/"
payload_size=$(stat -c %s "$work/seed/$installer")
piece_length=$(python3 -c 'import re, sys; print(re.search(rb"12:piece lengthi(\d+)e", open(sys.argv[1], "rb").read()).group(1).decode())' "$torrent")

log "tracker on 127.0.0.1:9800"
"$publish" info-hash "$torrent" > "$work/tracker/whitelist"
tracker_user=()
[ "$(id -u)" -ne 0 ] || tracker_user=(-u nobody)
opentracker -i 127.0.0.1 -p 9800 -P 9800 -d "$work/tracker" -w whitelist "${tracker_user[@]}" > "$work/logs/tracker.log" 2>&1 &
pids+=($!)

# 4 MiB/s: the 64 MiB sample takes about 16 s, a kill point is hit within a
# fraction of a piece.
upload_limit=${UPLOAD_LIMIT:-4194304}
log "our seeder on 127.0.0.2, at most $upload_limit bytes/s"
"$publish" seed "$torrent" "$work/seed" --bind 127.0.0.2 --upload-limit "$upload_limit" > "$work/logs/seeder.log" 2>&1 &
pids+=($!)
# What the seeder has sent so far, from its status line.
sent() {
  local line
  line=$(grep -o '([0-9]* bytes)' "$work/logs/seeder.log" | tail -n1)
  line=${line#(}
  echo "${line% bytes)}"
}

info_hash=$(cat "$work/tracker/whitelist")
escaped=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(bytes.fromhex(sys.argv[1])))' "$info_hash")
seed_known() { curl -s "http://127.0.0.1:9800/scrape?info_hash=$escaped" | grep -q 'completei[1-9]'; }
wait_for 120 seed_known || fail "the seed never registered with the tracker"
reports() { test -n "$(sent)"; }
wait_for 10 reports || fail "the seeder reports nothing"

log "virtual display and window manager"
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/logs/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
openbox > "$work/logs/openbox.log" 2>&1 &
pids+=($!)

printf '[%s]\nDownloadDir=%s\n' "$digest" "$work/download" > "$work/config/Orvanel/quillfen.conf"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
title='《Lumatrel》客户端下载器'
run=0
start_quillfen() {
  run=$((run + 1))
  "$build/quillfen" >> "$work/logs/quillfen.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  wait_for 60 xdotool search --name "^$title\$" >/dev/null || fail "run $run: the main window did not appear"
}
alive() { kill -0 "$app_pid" 2>/dev/null; }

wasted_allowance=0
for percent in 30 60 90; do
  start_quillfen
  target=$((payload_size * percent / 100))
  reached() { [ "$(sent)" -ge "$target" ]; }
  wait_for 240 reached || fail "run $run: the seeder never sent $percent % of the payload (sent $(sent))"
  alive || fail "run $run: quillfen ended by itself"
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  log "run $run killed at $(sent) bytes sent ($percent % of $payload_size)"
  [ "$(sent)" -lt "$payload_size" ] || fail "run $run: the whole payload was sent before the kill"
done

start_quillfen
main_window=$(xdotool search --name "^$title\$" | head -n1)
complete() { cmp -s "$work/download/$installer" "$work/seed/$installer"; }
wait_for 240 complete || fail "the payload did not arrive complete after the restarts"
log "payload complete and byte-identical after $run runs"

answered=none
question() { xdotool search --onlyvisible --name '^quillfen$' 2>/dev/null | grep -vx "$answered" | tail -n1; }
has_question() { test -n "$(question)"; }
answer() {  # key
  local box
  box=$(question)
  xdotool windowactivate --sync "$box" key --clearmodifiers "$1"
  answered=$box
}
wait_for 120 has_question || fail "no success question: the payload was not verified"
log "verified; declining the installer"
answer Escape
log "answered"

# Each kill may lose what was in flight: bytes the seeder had counted as sent
# but that still sat in the socket buffers (several MiB on loopback), blocks
# received but not yet written, and pieces not yet complete. Everything else
# must survive the kill and be found by the check: six pieces per kill are
# allowed, less than the data of any one run (a run that started again from
# nothing would fetch at least 30 % of the payload twice).
sleep 2  # the seeder's status line is written once a second
total=$(sent)
in_flight_per_kill=$((6 * piece_length))
limit=$((payload_size + 3 * in_flight_per_kill))
log "the seeder sent $total bytes for a payload of $payload_size ($((total - payload_size)) more, at most $((3 * in_flight_per_kill)) allowed)"
[ "$total" -ge "$payload_size" ] || fail "the seeder sent less than the payload: another source?"
[ "$total" -le "$limit" ] || fail "data downloaded before a kill was fetched again"

log "closing the window with a confirmation"
xdotool windowactivate --sync "$main_window" key --clearmodifiers alt+F4
wait_for 20 has_question || fail "no closing confirmation"
answer Return
wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "quillfen did not exit after a confirmed close"
wait "$app_pid" || fail "quillfen exited with status $?"
[ ! -e "$work/download/sample-installer-ran.txt" ] || fail "the installer ran although it was declined"
log "PASS"
