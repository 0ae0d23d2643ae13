#!/usr/bin/env bash
# Footprint while seeding idle: the real program under a virtual display with
# its payload complete in the stored download folder, a local tracker and the
# local news page; no peer ever comes. After the window is shown and a warm-up,
# for SECONDS: resident memory sampled every second (steady = median of the
# samples, peak = the kernel's high-water mark) and the CPU time used, as a
# share of one core. The web engine's own processes (the program's
# descendants) are counted apart from the program's process.
#
# The same is measured for quillfen-without-news: the same program built with
# the news control replaced by an empty area and no web engine linked.
#
#   footprint.sh --build DIR --work DIR --out FILE [--runs N] [--seconds S] [--warmup S]
#
# Result lines appended to FILE:
#   "footprint VARIANT RUN main_steady_kib main_peak_kib main_cpu_pct web_steady_kib web_peak_kib web_cpu_pct web_processes"
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"
src=$(cd "$here/../.." && pwd)

build='' work='' out='' runs=5 seconds=60 warmup=10
bench_options "build work out runs seconds warmup" "$@"
[ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
publish=$build/tools/quillfen-publish
trap 'bench_stop_all' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)

ticks=$(getconf CLK_TCK)
bench_sample_program_world "$src" "$publish" "$work" footprint

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
hwm_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }' || echo 0; }
sum() { awk '{ s += $1 } END { print s + 0 }'; }

measure() {
  local variant=$1 run=$2 program
  case "$variant" in
    quillfen) program=$build/quillfen ;;
    without-news) program=$build/bench/quillfen-without-news ;;
  esac
  bench_program_home "$work/footprint-home" "$folder" "$digest"
  "$program" > "$work/footprint-$variant.log" 2>&1 &
  local pid=$!
  bench_pids+=($pid)
  if ! bench_wait_window "$title" 60; then
    bench_log "footprint $variant: no window"
    echo "footprint $variant $run fail" >> "$out"
    bench_stop "$pid"
    return
  fi
  sleep "$warmup"

  local web p main_start web_start=() main_samples='' web_samples='' t
  web=$(bench_descendants "$pid")
  main_start=$(cpu_ticks "$pid")
  declare -A start_ticks=()
  for p in $web; do start_ticks[$p]=$(cpu_ticks "$p"); done
  for ((t = 0; t < seconds; t++)); do
    sleep 1
    main_samples+="$(rss_kib "$pid") "
    web_samples+="$(for p in $(bench_descendants "$pid"); do rss_kib "$p"; done | sum) "
  done
  local main_cpu web_cpu=0 now
  main_cpu=$(( $(cpu_ticks "$pid") - main_start ))
  web=$(bench_descendants "$pid")
  for p in $web; do
    now=$(cpu_ticks "$p")
    web_cpu=$((web_cpu + now - ${start_ticks[$p]:-0}))
  done
  local main_steady main_peak web_steady web_peak count
  main_steady=$(tr ' ' '\n' <<< "$main_samples" | grep . | bench_stats | cut -d' ' -f1)
  web_steady=$(tr ' ' '\n' <<< "$web_samples" | grep . | bench_stats | cut -d' ' -f1)
  main_peak=$(hwm_kib "$pid")
  web_peak=$(for p in $web; do hwm_kib "$p"; done | sum)
  count=$(wc -w <<< "$web")
  local main_pct web_pct
  main_pct=$(awk -v c="$main_cpu" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * c / hz / s }')
  web_pct=$(awk -v c="$web_cpu" -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * c / hz / s }')
  bench_log "footprint $variant run $run: program ${main_steady} KiB (peak $main_peak) ${main_pct}% CPU;" \
    "web engine $count processes ${web_steady} KiB (peak $web_peak) ${web_pct}% CPU"
  echo "footprint $variant $run $main_steady $main_peak $main_pct $web_steady $web_peak $web_pct $count" >> "$out"
  bench_stop_program "$pid"
}

for ((run = 1; run <= runs; run++)); do
  if ((run % 2)); then
    measure quillfen "$run"; measure without-news "$run"
  else
    measure without-news "$run"; measure quillfen "$run"
  fi
done
