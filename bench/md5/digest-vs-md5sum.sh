#!/usr/bin/env bash
# Compares our file digest with md5sum on a file as large as the real payload
# (720,760,192 bytes), warm cache: median of RUNS runs each, with min and max,
# and the ratio of the medians. Prints figures; it asserts nothing.
#
#   bench/md5/digest-vs-md5sum.sh [BUILD_DIR]
#   RUNS=7 WORK_DIR=/var/tmp bench/md5/digest-vs-md5sum.sh build
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
publish=$build/tools/quillfen-publish
runs=${RUNS:-5}
size=720760192
[ -x "$publish" ] || { echo "no $publish: build the quillfen-publish target first" >&2; exit 2; }

work=$(mktemp -d "${WORK_DIR:-${TMPDIR:-/tmp}}/quillfen-md5-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "making a $size-byte sample payload in $work ..."
"$publish" sample --size "$size" --out "$work" >/dev/null
file=$(find "$work" -maxdepth 1 -type f ! -name '*.torrent' | head -n1)
[ "$(stat -c %s "$file")" = "$size" ] || { echo "sample has the wrong size" >&2; exit 1; }

# Warm the page cache and check that both tools agree.
cat "$file" >/dev/null
ours=$("$publish" digest "$file")
theirs=$(md5sum "$file" | cut -d' ' -f1)
echo "quillfen-publish digest: $ours"
echo "md5sum:                  $theirs"
[ "$ours" = "$theirs" ] || { echo "DIGESTS DIFFER" >&2; exit 1; }

# Wall time of one run in seconds.
time_one() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# Prints "median min max" of RUNS runs, alternating nothing else in between.
measure() {
  local i
  for ((i = 0; i < runs; i++)); do time_one "$@"; done |
    sort -g | awk '{ v[NR] = $1 } END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

read -r our_med our_min our_max < <(measure "$publish" digest "$file")
read -r ref_med ref_min ref_max < <(measure md5sum "$file")
echo
printf "%-26s %8s %8s %8s   (seconds, %d runs, %d bytes)\n" "" median min max "$runs" "$size"
printf "%-26s %8.3f %8.3f %8.3f\n" "quillfen-publish digest" "$our_med" "$our_min" "$our_max"
printf "%-26s %8.3f %8.3f %8.3f\n" "md5sum" "$ref_med" "$ref_min" "$ref_max"
printf "ratio (ours / md5sum, medians): %.3f\n" "$(echo "$our_med / $ref_med" | bc -l)"
