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
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
name=e2e
case=${1:?usage: e2e_download.sh ours|transmission|aria2|aria2-leech}
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_enter_namespace "$0" "$@"
e2e_setup
mkdir -p "$work/leech"

e2e_sample_payload
e2e_start_tracker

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
e2e_wait_for_seed

log "news page on 127.0.0.1:9880"
python3 -m http.server 9880 --bind 127.0.0.1 --directory "$src/demo/www" > "$work/logs/news.log" 2>&1 &
pids+=($!)

e2e_start_display
e2e_prepare_profile
log "starting quillfen"
e2e_start_quillfen

wait_for 240 payload_complete || fail "the payload did not arrive complete within 240 s"
log "payload complete and byte-identical"

# The success question appears only after the digest matched.
wait_for 120 has_question || fail "no success question within 120 s of the payload's arrival"
log "verified; answering OK to start the installer"
answer Return
wait_for 60 test -s "$work/download/sample-installer-ran.txt" || fail "the installer did not run within 60 s of OK"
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

e2e_close_confirmed
log "PASS"
