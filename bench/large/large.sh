#!/usr/bin/env bash
# Large payloads: for each size, a complete payload (a real file, not sparse)
# is checked at start and verified by the program's MD5 in the engine harness
# (quillfen-bench-engine --md5), against sha1sum and md5sum of the same file,
# warm cache, measured alternately. The harness reports its resident size
# once the start-up check is over and its peak over the whole run; a second
# run per size downloads the payload from one seeder on loopback into an
# empty folder and verifies it, with the same two figures.
#
#   large.sh --build DIR --work DIR --out FILE [--runs N] [--sizes "MIB ..."]
#            [--download-sizes "MIB ..."]
#
# Result lines appended to FILE:
#   "large MIB check|verify|sha1sum|md5sum RUN SECONDS|fail"
#   "rss MIB check|download RUN AFTER_CHECK_KIB PEAK_KIB|fail"
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"

build='' work='' out='' runs=3 sizes='1024 4096' download_sizes=''
bench_options "build work out runs sizes download-sizes" "$@"
[ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
publish=$build/tools/quillfen-publish
harness=$build/bench/quillfen-bench-engine
trap 'bench_stop_all' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)

value() { sed -n "s/^$1=//p" "$2" | head -n1; }

timed() {  # timed COMMAND...: seconds, the output discarded
  local start finish
  start=$(bench_now)
  "$@" > /dev/null
  finish=$(bench_now)
  bench_elapsed "$start" "$finish"
}

for mib in $sizes; do
  size=$((mib << 20))
  folder=$work/payload-$mib
  payload=$(bench_sample_payload "$publish" "$size" "$folder")
  [ "$(stat -c %s "$payload")" = "$size" ] || bench_die "the payload has the wrong size"
  cat "$payload" > /dev/null  # warm cache for every contender
  for ((run = 1; run <= runs; run++)); do
    log=$work/engine-$mib-$run.log
    start=$(bench_now)
    "$harness" "$payload.torrent" "$folder" --md5 --timeout 900 > "$log" 2>&1 || true
    complete=$(value complete_epoch "$log") verified=$(value verified_epoch "$log")
    if [ -n "$complete" ] && [ -n "$verified" ]; then
      echo "large $mib check $run $(bench_elapsed "$start" "$complete")" >> "$out"
      echo "large $mib verify $run $(bench_elapsed "$complete" "$verified")" >> "$out"
      echo "rss $mib check $run $(value rss_after_check_kib "$log") $(value peak_rss_kib "$log")" >> "$out"
    else
      echo "large $mib check $run fail" >> "$out"
      echo "rss $mib check $run fail" >> "$out"
    fi
    echo "large $mib sha1sum $run $(timed sha1sum "$payload")" >> "$out"
    echo "large $mib md5sum $run $(timed md5sum "$payload")" >> "$out"
    bench_log "$mib MiB run $run: $(grep -E "^(large|rss) $mib [a-z0-9]+ $run " "$out" | cut -d' ' -f3,5- | paste -sd' ')"
  done
done

# Downloading: one seeder on 127.0.0.2, the tracker on 127.0.0.1, an empty folder.
for mib in $download_sizes; do
  folder=$work/payload-$mib
  [ -f "$folder/done" ] || bench_die "the $mib MiB payload is made by --sizes first"
  payload=$(find "$folder" -maxdepth 1 -type f -name '*.exe' | head -n1)
  torrent=$work/download-$mib.torrent
  "$publish" make-torrent "$payload" --tracker "http://127.0.0.1:9800/announce" --piece-length 1048576 \
    --creation-date 1259107200 --out "$torrent" > /dev/null
  bench_start_tracker 127.0.0.1 9800 "$work/tracker-$mib" "$publish" "$torrent"
  tracker=$!
  "$publish" seed "$torrent" "$folder" --bind 127.0.0.2 --port 7001 > "$work/seeder-$mib.log" 2>&1 &
  seeder=$!
  bench_pids+=($seeder)
  seeding() { grep -q ' seeding$' "$work/seeder-$mib.log"; }
  bench_wait_for 600 seeding || bench_die "the seeder did not start seeding"
  for ((run = 1; run <= runs; run++)); do
    dl=$work/download-$mib-$run
    rm -rf "$dl" && mkdir -p "$dl"
    log=$work/download-$mib-$run.log
    "$harness" "$torrent" "$dl" --md5 --timeout 900 > "$log" 2>&1 || true
    if [ -n "$(value verified_epoch "$log")" ]; then
      echo "rss $mib download $run $(value rss_after_check_kib "$log") $(value peak_rss_kib "$log")" >> "$out"
    else
      echo "rss $mib download $run fail" >> "$out"
    fi
    bench_log "$mib MiB download run $run: $(grep -E "^rss $mib download $run " "$out" | cut -d' ' -f5-)"
    rm -rf "$dl"
  done
  # The next size's tracker takes the same port; opentracker binds it with
  # SO_REUSEPORT, so one left running would answer half the announces.
  bench_stop "$seeder"
  bench_stop "$tracker"
done
