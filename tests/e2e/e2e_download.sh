#!/usr/bin/env bash
# End to end with the real quillfen under a virtual display: it downloads the
# sample payload from one seeder, the payload must be byte-identical, the
# verification must succeed (the success question appears), OK must run the
# sample installer, and a confirmed close must store the download folder.
#
#   e2e_download.sh ours|transmission|aria2|aria2-leech
#
# ours:         our headless seeder on 127.0.0.2
# transmission: transmission-cli seeding alone on 127.0.0.3
# aria2:        aria2c seeding alone on 127.0.0.4
# aria2-leech:  our seeder first; once quillfen has the payload the seeder
#               stops and aria2c (127.0.0.5) downloads it from quillfen alone
#
# Each run gets its own network namespace (loopback only), display, profile
# and folders, so cases can run side by side.
set -euo pipefail
case=${1:?usage: e2e_download.sh ours|transmission|aria2|aria2-leech}
src=${QUILLFEN_SOURCE_DIR:?}
build=${QUILLFEN_BUILD_DIR:?}

if [ "${E2E_IN_OWN_NETNS:-}" != 1 ]; then
  export E2E_IN_OWN_NETNS=1
  flags=(-n)
  unshare -n true 2>/dev/null || flags=(-r -n)
  exec unshare "${flags[@]}" -- bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

log() { printf '[e2e %s %s] %s\n' "$case" "$(date +%T)" "$*"; }
fail() {
  log "FAIL: $*"
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$build/e2e-$case-failure.png" 2>/dev/null && log "screen at the failure: $build/e2e-$case-failure.png"
  fi
  dump_logs
  exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-e2e.XXXXXX")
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
mkdir -p "$work"/{logs,seed,download,tracker,config/Orvanel,run,tmp,leech}
chmod 700 "$work/run"

# The sample payload, made once per build and shared by the cases.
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

log "tracker on 127.0.0.1:9800"
"$publish" info-hash "$torrent" > "$work/tracker/whitelist"
# opentracker refuses to keep root: as root it drops to nobody after its chroot.
tracker_user=()
[ "$(id -u)" -ne 0 ] || tracker_user=(-u nobody)
opentracker -i 127.0.0.1 -p 9800 -P 9800 -d "$work/tracker" -w whitelist "${tracker_user[@]}" > "$work/logs/tracker.log" 2>&1 &
pids+=($!)

start_our_seeder() {
  "$publish" seed "$torrent" "$work/seed" --bind 127.0.0.2 > "$work/logs/seeder.log" 2>&1 &
  seeder_pid=$!
  pids+=($seeder_pid)
}

case "$case" in
  ours|aria2-leech)
    log "our seeder on 127.0.0.2"
    start_our_seeder
    ;;
  transmission)
    log "transmission-cli seeding on 127.0.0.3"
    mkdir -p "$work/transmission"
    cat > "$work/transmission/settings.json" <<JSON
{ "bind-address-ipv4": "127.0.0.3", "bind-address-ipv6": "::1", "dht-enabled": false, "lpd-enabled": false,
  "pex-enabled": false, "port-forwarding-enabled": false, "peer-port": 51413, "utp-enabled": false,
  "ratio-limit-enabled": false, "encryption": 1 }
JSON
    transmission-cli -g "$work/transmission" -w "$work/seed" "$torrent" > "$work/logs/transmission.log" 2>&1 &
    pids+=($!)
    ;;
  aria2)
    log "aria2c seeding on 127.0.0.4"
    aria2c --dir="$work/seed" --interface=127.0.0.4 --listen-port=6891 --enable-dht=false --enable-dht6=false \
      --bt-enable-lpd=false --enable-peer-exchange=false --seed-ratio=0.0 --check-integrity=true \
      --bt-seed-unverified=false --summary-interval=0 --console-log-level=warn "$torrent" \
      > "$work/logs/aria2-seed.log" 2>&1 &
    pids+=($!)
    ;;
  *) fail "unknown case $case" ;;
esac

# Start quillfen only once the tracker knows the seed, so its first announce
# already brings the seed's address (the tracker's interval is half an hour).
info_hash=$(cat "$work/tracker/whitelist")
escaped=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(bytes.fromhex(sys.argv[1])))' "$info_hash")
seed_known() { curl -s "http://127.0.0.1:9800/scrape?info_hash=$escaped" | grep -q 'completei[1-9]'; }
wait_for 120 seed_known || fail "the seed never registered with the tracker"

log "news page on 127.0.0.1:9880"
python3 -m http.server 9880 --bind 127.0.0.1 --directory "$src/demo/www" > "$work/logs/news.log" 2>&1 &
pids+=($!)

log "virtual display and window manager"
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/logs/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
openbox > "$work/logs/openbox.log" 2>&1 &
pids+=($!)

# A user who stored the download folder before, so no folder is asked for.
printf '[%s]\nDownloadDir=%s\n' "$digest" "$work/download" > "$work/config/Orvanel/quillfen.conf"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
log "starting quillfen"
"$build/quillfen" > "$work/logs/quillfen.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

title='《Lumatrel》客户端下载器'
wait_for 60 xdotool search --name "^$title\$" >/dev/null || fail "the main window did not appear"
main_window=$(xdotool search --name "^$title\$" | head -n1)

complete() { cmp -s "$work/download/$installer" "$work/seed/$installer"; }
wait_for 240 complete || fail "the payload did not arrive complete"
log "payload complete and byte-identical"

# The success question appears only after the digest matched.
# The newest message box (the application name is its caption) that was not
# answered yet; an answered box may linger unmapped for a moment.
answered=none
question() { xdotool search --name '^quillfen$' 2>/dev/null | grep -vx "$answered" | tail -n1; }
has_question() { test -n "$(question)"; }
answer() {  # key
  local box
  box=$(question)
  xdotool windowactivate --sync "$box" key --clearmodifiers "$1"
  answered=$box
}
wait_for 120 has_question || fail "no success question after verification"
log "verified; answering OK to start the installer"
answer Return
wait_for 30 test -s "$work/download/sample-installer-ran.txt" || fail "the installer did not run"
grep -q "in $work/download\$" "$work/download/sample-installer-ran.txt" || fail "installer ran in the wrong folder"
log "the sample installer ran in the download folder"

if [ "$case" = aria2-leech ]; then
  log "stopping our seeder; aria2c on 127.0.0.5 downloads from quillfen alone"
  kill "$seeder_pid"
  aria2c --dir="$work/leech" --interface=127.0.0.5 --listen-port=6892 --enable-dht=false --enable-dht6=false \
    --bt-enable-lpd=false --enable-peer-exchange=false --seed-time=0 --bt-stop-timeout=120 \
    --summary-interval=0 --console-log-level=warn "$torrent" > "$work/logs/aria2-leech.log" 2>&1 ||
    fail "aria2c could not download from quillfen"
  cmp -s "$work/leech/$installer" "$work/seed/$installer" || fail "aria2c's copy differs"
  log "aria2c got a byte-identical copy from quillfen"
fi

log "closing the window with a confirmation"
xdotool windowactivate --sync "$main_window" key --clearmodifiers alt+F4
wait_for 20 has_question || fail "no closing confirmation"
answer Return
wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "quillfen did not exit after a confirmed close"
wait "$app_pid" || fail "quillfen exited with status $?"
grep -qx "DownloadDir=$work/download" "$work/config/Orvanel/quillfen.conf" || fail "the download folder was not stored"
log "PASS"
