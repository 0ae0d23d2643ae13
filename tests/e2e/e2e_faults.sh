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
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
name=e2e-faults
case=${1:?usage: e2e_faults.sh kill}
[ "$case" = kill ] || { echo "unknown case $case" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_enter_namespace "$0" "$@"
e2e_setup

e2e_sample_payload
payload_size=$(stat -c %s "$work/seed/$installer")
piece_length=$(python3 -c 'import re, sys; print(re.search(rb"12:piece lengthi(\d+)e", open(sys.argv[1], "rb").read()).group(1).decode())' "$torrent")
e2e_start_tracker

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

e2e_wait_for_seed
reports() { test -n "$(sent)"; }
wait_for 60 reports || fail "the seeder reported nothing within 60 s"

e2e_start_display
e2e_prepare_profile
run=0
start_quillfen() {
  run=$((run + 1))
  log "run $run"
  e2e_start_quillfen
}
alive() { kill -0 "$app_pid" 2>/dev/null; }

for percent in 30 60 90; do
  start_quillfen
  target=$((payload_size * percent / 100))
  reached() { [ "$(sent)" -ge "$target" ]; }
  wait_for 240 reached || fail "run $run: the seeder did not send $percent % of the payload within 240 s (sent $(sent))"
  alive || fail "run $run: quillfen ended by itself"
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  log "run $run killed at $(sent) bytes sent ($percent % of $payload_size)"
  [ "$(sent)" -lt "$payload_size" ] || fail "run $run: the whole payload was sent before the kill"
done

start_quillfen
wait_for 240 payload_complete || fail "the payload did not arrive complete within 240 s after the restarts"
log "payload complete and byte-identical after $run runs"

wait_for 120 has_question || fail "no success question within 120 s: the payload was not verified"
log "verified; declining the installer"
answer Escape
log "answered"

# Each kill may lose what was in flight: bytes the seeder had counted as sent
# but that still sat in the socket buffers (several MiB on loopback), blocks
# received but not yet written, and pieces not yet complete. Everything else
# must survive the kill and be found by the check: six pieces per kill are
# allowed, less than the data of any one run (a run that started again from
# nothing would fetch at least 30 % of the payload twice).
# What the seeder sent, once it wrote two status lines more (one a second):
# the count after the last of the download.
reports_before=$(grep -c '([0-9]* bytes)' "$work/logs/seeder.log" || true)
two_more_reports() { (( $(grep -c '([0-9]* bytes)' "$work/logs/seeder.log" || true) >= reports_before + 2 )); }
wait_for 60 two_more_reports || fail "the seeder wrote no status line for 60 s"
total=$(sent)
in_flight_per_kill=$((6 * piece_length))
limit=$((payload_size + 3 * in_flight_per_kill))
log "the seeder sent $total bytes for a payload of $payload_size ($((total - payload_size)) more, at most $((3 * in_flight_per_kill)) allowed)"
[ "$total" -ge "$payload_size" ] || fail "the seeder sent less than the payload: another source?"
[ "$total" -le "$limit" ] || fail "data downloaded before a kill was fetched again"

e2e_close_confirmed
[ ! -e "$work/download/sample-installer-ran.txt" ] || fail "the installer ran although it was declined"
log "PASS"
