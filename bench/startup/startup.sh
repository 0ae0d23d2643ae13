#!/usr/bin/env bash
# Start-up: the time from launching the real program (download folder stored,
# payload complete in it, news page served locally) to its main window being
# viewable on a virtual display, against quillfen-bench-minimal-window, a Qt
# Widgets program that shows one empty window (the floor). The window is
# looked for every 10 ms; the two are launched alternately, RUNS times each,
# and each is ended before the next starts.
#
#   startup.sh --build DIR --work DIR --out FILE [--runs N]
#
# quillfen-without-news (the same program without the news page) is timed
# alongside, to show what the web engine costs.
#
# Result lines appended to FILE: "startup quillfen|without-news|minimal RUN SECONDS|fail".
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"
src=$(cd "$here/../.." && pwd)

build='' work='' out='' runs=5
bench_options "build work out runs" "$@"
[ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
publish=$build/tools/quillfen-publish
trap 'bench_stop_all' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)

minimal_title=quillfen-bench-minimal
bench_sample_program_world "$src" "$publish" "$work" startup

# Launches one program and times it to its window; ends it afterwards.
time_window() {
  local which=$1 run=$2 window_title start finish pid result=fail
  bench_program_home "$work/startup-home" "$folder" "$digest"
  start=$(bench_now)
  if [ "$which" = quillfen ]; then
    window_title=$title
    "$build/quillfen" > "$work/startup-$which.log" 2>&1 &
  elif [ "$which" = without-news ]; then
    window_title=$title
    "$build/bench/quillfen-without-news" > "$work/startup-$which.log" 2>&1 &
  else
    window_title=$minimal_title
    "$build/bench/quillfen-bench-minimal-window" "$minimal_title" > "$work/startup-$which.log" 2>&1 &
  fi
  pid=$!
  bench_pids+=($pid)
  if bench_wait_window "$window_title" 60; then
    finish=$(bench_now)
    result=$(bench_elapsed "$start" "$finish")
  fi
  bench_stop_program "$pid"
  bench_log "startup run $run $which: $result s"
  echo "startup $which $run $result" >> "$out"
}

# One launch of each first, not counted: the libraries are then in the cache
# for every counted run alike.
time_window minimal 0 > /dev/null
time_window quillfen 0 > /dev/null
time_window without-news 0 > /dev/null
sed -i '/^startup [a-z-]* 0 /d' "$out"
contenders=(quillfen minimal without-news)
for ((run = 1; run <= runs; run++)); do
  for ((k = 0; k < 3; k++)); do
    time_window "${contenders[$(((k + run - 1) % 3))]}" "$run"
  done
done
