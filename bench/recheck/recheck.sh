#!/usr/bin/env bash
# Recheck at start: the complete payload (720,760,192 bytes, 1 MiB pieces) is
# already in the folder and there is no resume data. The figure is the time
# from launching the program's engine (quillfen-bench-engine, the program's
# session settings) to the seeding state, against sha1sum of the same file:
# the hashing the check cannot avoid. Warm page cache for both; the two are
# measured alternately, RUNS times each.
#
#   recheck.sh --build DIR --work DIR --out FILE [--runs N] [--size BYTES]
#
# Result lines appended to FILE: "recheck quillfen|sha1sum RUN SECONDS|fail".
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"

build='' work='' out='' runs=5 size=720760192
bench_options "build work out runs size" "$@"
[ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
publish=$build/tools/quillfen-publish
harness=$build/bench/quillfen-bench-engine
trap 'bench_stop_all' EXIT

folder=$work/recheck-$size
payload=$(bench_sample_payload "$publish" "$size" "$folder")
torrent=$payload.torrent
[ "$(stat -c %s "$payload")" = "$size" ] || bench_die "the payload has the wrong size"
cat "$payload" > /dev/null  # warm cache for both contenders

time_sha1sum() {
  local start finish
  start=$(bench_now)
  sha1sum "$payload" > /dev/null
  finish=$(bench_now)
  bench_elapsed "$start" "$finish"
}

# The engine never writes resume data; the folder holds only the payload and
# its torrent, so every start checks every piece.
time_engine() {
  local start finish log=$work/recheck-engine.log
  start=$(bench_now)
  "$harness" "$torrent" "$folder" --timeout 300 > "$log" 2>&1 || true
  finish=$(sed -n 's/^complete_epoch=//p' "$log")
  if [ -n "$finish" ]; then bench_elapsed "$start" "$finish"; else echo fail; fi
}

for ((run = 1; run <= runs; run++)); do
  if ((run % 2)); then
    engine=$(time_engine); sha=$(time_sha1sum)
  else
    sha=$(time_sha1sum); engine=$(time_engine)
  fi
  bench_log "recheck run $run: engine $engine s, sha1sum $sha s"
  echo "recheck quillfen $run $engine" >> "$out"
  echo "recheck sha1sum $run $sha" >> "$out"
done
