#!/usr/bin/env bash
# The Windows build under Wine beside the Linux build, on this machine:
#   1. the executables' sizes;
#   2. start-up: launch to the main window viewable on a virtual display,
#      quillfen against a minimal Qt Widgets window built the same way
#      (quillfen-bench-minimal-window), the download folder stored and the
#      payload complete in it; polled every 10 ms, launched alternately;
#   3. the check at start and the program's MD5 of a 720,760,192-byte payload
#      (quillfen-bench-engine --md5 on a complete file), against md5sum;
#   4. the 96 MiB swarm download from one Linux seed server through
#      opentracker (quillfen-bench-engine, each run into an empty folder).
# Prints figures; it asserts nothing.
#
#   bench/windows/windows-figures.sh --windows-build DIR --linux-build DIR --work DIR [--runs N]
#
# The Windows build is scripts/windows-tests.sh's (it holds the benchmark
# programs); the Linux build is the normal one with the benchmarks. Runs in
# network and mount namespaces of its own with a Wine prefix of its own.
set -euo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"
src=$(cd "$here/../.." && pwd)

windows_build='' linux_build='' work='' runs=5
bench_options "windows-build linux-build work runs" "$@"
[ -n "$windows_build" ] && [ -n "$linux_build" ] && [ -n "$work" ] || bench_die "usage: see the head of $0"
mkdir -p "$work"
work=$(cd "$work" && pwd)
publish=$linux_build/tools/quillfen-publish
for f in "$windows_build/quillfen.exe" "$windows_build/bench/quillfen-bench-engine.exe" \
  "$windows_build/bench/quillfen-bench-minimal-window.exe" "$linux_build/quillfen" "$publish" \
  "$linux_build/bench/quillfen-bench-engine" "$linux_build/bench/quillfen-bench-minimal-window"; do
  [ -e "$f" ] || bench_die "no $f"
done
trap 'timeout 30 wineserver -k 2>/dev/null || true; bench_stop_all' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
stats() { bench_stats; }  # median min max of the numbers on standard input
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== 1. sizes (bytes)"
stripped=$work/quillfen-linux-stripped
strip -o "$stripped" "$linux_build/quillfen"
printf '%-46s %12s\n' "quillfen.exe (static, stripped)" "$(stat -c %s "$windows_build/quillfen.exe")"
printf '%-46s %12s\n' "quillfen-bench-minimal-window.exe (the same)" \
  "$(stat -c %s "$windows_build/bench/quillfen-bench-minimal-window.exe")"
printf '%-46s %12s   (%s shared libraries)\n' "quillfen on Linux (stripped, shared)" "$(stat -c %s "$stripped")" \
  "$(ldd "$linux_build/quillfen" | grep -c '=>')"

# The program's world: the sample payload complete, its tracker, a display,
# a Wine prefix reporting Windows 10 with the download folder stored.
bench_sample_program_world "$src" "$publish" "$work" figures
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
wineserver -p
timeout 180 wine cmd /c exit > /dev/null 2>&1 || bench_die "no Wine prefix"
timeout 60 wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f > /dev/null 2>&1
timeout 60 wine reg add "HKCU\\Software\\Orvanel\\quillfen\\$digest" /v DownloadDir /d "$(winpath "$folder")" /f \
  > /dev/null 2>&1 || bench_die "the folder was not stored"

echo
echo "== 2. start-up: launch to the window viewable (seconds; median [min-max] of $runs)"
minimal_title=quillfen-bench-minimal
time_window() {  # which run
  local which=$1 start finish pid result=fail window_title=$title
  start=$(bench_now)
  # The Linux programs' world in a subshell of their own: Wine's programs
  # must keep this shell's TMPDIR, where Wine looks for its running server
  # (another TMPDIR starts a second server for the prefix, which does not
  # see what the first one has not saved yet).
  case "$which" in
    windows) wine "$windows_build/quillfen.exe" > "$work/start-$which.log" 2>&1 & ;;
    windows-minimal) window_title=$minimal_title
      wine "$windows_build/bench/quillfen-bench-minimal-window.exe" "$minimal_title" > "$work/start-$which.log" 2>&1 & ;;
    linux) (bench_program_home "$work/figures-home" "$folder" "$digest"
      exec "$linux_build/quillfen") > "$work/start-$which.log" 2>&1 & ;;
    linux-minimal) window_title=$minimal_title
      (bench_program_home "$work/figures-home" "$folder" "$digest"
      exec "$linux_build/bench/quillfen-bench-minimal-window" "$minimal_title") > "$work/start-$which.log" 2>&1 & ;;
  esac
  pid=$!
  bench_pids+=($pid)
  if bench_wait_window "$window_title" 60; then
    finish=$(bench_now)
    result=$(bench_elapsed "$start" "$finish")
  fi
  bench_stop_program "$pid"
  echo "$which $result" >> "$work/startup.txt"
}
: > "$work/startup.txt"
contenders=(windows windows-minimal linux linux-minimal)
for which in "${contenders[@]}"; do time_window "$which"; done  # not counted: caches filled
: > "$work/startup.txt"
for ((run = 1; run <= runs; run++)); do
  for ((k = 0; k < 4; k++)); do time_window "${contenders[$(((k + run - 1) % 4))]}"; done
done
for which in "${contenders[@]}"; do
  read -r med min max < <(awk -v w="$which" '$1 == w && $2 != "fail" { print $2 }' "$work/startup.txt" | stats)
  printf '%-18s %s [%s-%s]\n' "$which" "$med" "$min" "$max"
  printf -v "start_${which//-/_}" '%s' "$med"
done
echo "Windows: $(bench_ratio "$start_windows" "$start_windows_minimal")x its minimal window;" \
  "Linux: $(bench_ratio "$start_linux" "$start_linux_minimal")x its minimal window"
timeout 30 wineserver -k 2>/dev/null || true
wineserver -p

# One run of the engine harness: "launch-to-complete complete-to-verified" in seconds.
engine_run() {  # windows|linux torrent folder [options]
  local which=$1 torrent=$2 dl=$3 start log=$work/engine.log
  shift 3
  start=$(bench_now)
  if [ "$which" = windows ]; then
    timeout 600 wine "$windows_build/bench/quillfen-bench-engine.exe" "$(winpath "$torrent")" "$(winpath "$dl")" "$@" \
      > "$log" 2>&1 || true
  else
    timeout 600 "$linux_build/bench/quillfen-bench-engine" "$torrent" "$dl" "$@" > "$log" 2>&1 || true
  fi
  local complete verified
  complete=$(tr -d '\r' < "$log" | sed -n 's/^complete_epoch=//p')
  verified=$(tr -d '\r' < "$log" | sed -n 's/^verified_epoch=//p')
  tr -d '\r' < "$log" | sed -n 's/^md5=//p' > "$work/engine.md5"
  [ -n "$complete" ] || { echo "fail fail"; return; }
  echo "$(bench_elapsed "$start" "$complete") $([ -n "$verified" ] && bench_elapsed "$complete" "$verified" || echo -)"
}

echo
echo "== 3. a 720,760,192-byte payload, complete: the check at start and the MD5 (seconds; median [min-max] of $runs)"
big=$(bench_sample_payload "$publish" 720760192 "$work/payload-720760192")
big_torrent=$(find "$work/payload-720760192" -maxdepth 1 -name '*.torrent' | head -n1)
cat "$big" > /dev/null
expected=$(md5sum "$big" | cut -d' ' -f1)
: > "$work/md5.txt"
for ((run = 1; run <= runs; run++)); do
  for which in windows linux; do
    engine_run "$which" "$big_torrent" "$(dirname "$big")" --md5 > "$work/engine.times"
    read -r check md5 < "$work/engine.times"
    [ "$(cat "$work/engine.md5")" = "$expected" ] || md5=fail
    echo "$which $check $md5" >> "$work/md5.txt"
  done
  TIMEFORMAT=%R
  echo "md5sum - $( { time md5sum "$big" > /dev/null; } 2>&1 )" >> "$work/md5.txt"
done
for which in windows linux; do
  read -r cmed cmin cmax < <(awk -v w="$which" '$1 == w && $2 != "fail" { print $2 }' "$work/md5.txt" | stats)
  read -r mmed mmin mmax < <(awk -v w="$which" '$1 == w && $3 != "fail" { print $3 }' "$work/md5.txt" | stats)
  printf '%-8s check at start %s [%s-%s]   MD5 %s [%s-%s]\n' "$which" "$cmed" "$cmin" "$cmax" "$mmed" "$mmin" "$mmax"
  printf -v "md5_$which" '%s' "$mmed"
done
read -r smed smin smax < <(awk '$1 == "md5sum" { print $3 }' "$work/md5.txt" | stats)
printf '%-8s MD5 %s [%s-%s]\n' md5sum "$smed" "$smin" "$smax"
echo "MD5 against md5sum: Windows $(bench_ratio "$md5_windows" "$smed")x, Linux $(bench_ratio "$md5_linux" "$smed")x"

echo
echo "== 4. 96 MiB from one Linux seed server through opentracker (seconds, launch to complete; median [min-max] of $runs)"
size=$((96 << 20))
payload=$(bench_sample_payload "$publish" "$size" "$work/payload-$size")
# The sample torrents name 127.0.0.1:9800, the program world's tracker: one for 127.0.0.1:9801.
torrent=$work/swarm.torrent
"$publish" make-torrent "$payload" --tracker http://127.0.0.1:9801/announce --out "$torrent" > /dev/null
bench_start_tracker 127.0.0.1 9801 "$work/swarm-tracker" "$publish" "$torrent"
"$publish" seed "$torrent" "$(dirname "$payload")" --bind 127.0.0.2 > "$work/seeder.log" 2>&1 &
bench_pids+=($!)
hash=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(bytes.fromhex(sys.argv[1])))' \
  "$("$publish" info-hash "$torrent")")
seed_known() { curl -s --max-time 5 "http://127.0.0.1:9801/scrape?info_hash=$hash" | grep -q 'completei[1-9]'; }
bench_wait_for 120 seed_known || bench_die "the seed server never registered with the tracker"
: > "$work/swarm.txt"
for ((run = 1; run <= runs; run++)); do
  for which in windows linux; do
    rm -rf "$work/swarm-download" && mkdir -p "$work/swarm-download"
    engine_run "$which" "$torrent" "$work/swarm-download" --timeout 300 > "$work/engine.times"
    read -r took _ < "$work/engine.times"
    cmp -s "$work/swarm-download/$(basename "$payload")" "$payload" || took=fail
    echo "$which $took" >> "$work/swarm.txt"
  done
done
for which in windows linux; do
  read -r med min max < <(awk -v w="$which" '$1 == w && $2 != "fail" { print $2 }' "$work/swarm.txt" | stats)
  printf '%-8s %s [%s-%s]   (%s of %s failed)\n' "$which" "$med" "$min" "$max" \
    "$(awk -v w="$which" '$1 == w && $2 == "fail"' "$work/swarm.txt" | wc -l)" "$runs"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
