#!/usr/bin/env bash
# The Windows engine in a swarm of Linux programs: opentracker and the seed
# server quillfen-publish seed the sample payload; the engine, in a Windows
# test program under Wine (tst_windows_swarm), downloads it into a folder with
# a Chinese name and must end seeding the same bytes.
name=windows_swarm
source "$(dirname "${BASH_SOURCE[0]}")/windows_common.sh"
installer=Brantoria_CN_20091125.exe
torrent=$src/res/sample/$installer.torrent

log "sample payload, opentracker on 127.0.0.1:9800, the seed server on 127.0.0.2"
"$publish" sample --out "$work/seed" >/dev/null
cmp -s "$work/seed/$installer.torrent" "$torrent" || fail "the sample payload does not match res/sample"
start_tracker 9800 "$torrent"
start_seeder 127.0.0.2 "$work/seed"

log "the Windows engine downloads"
QUILLFEN_SWARM_TORRENT=$(winpath "$torrent") QUILLFEN_SWARM_SEEDED=$(winpath "$work/seed/$installer") \
  "$src/tests/windows/wine-run.sh" "$build/tests/windows/tst_windows_swarm.exe" ||
  fail "tst_windows_swarm failed (exit status $?)"
log "PASS"
