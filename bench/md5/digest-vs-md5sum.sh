#!/usr/bin/env bash
# Compares our file digest with md5sum on a file as large as the real payload
# (720,760,192 bytes), warm cache: median of RUNS runs each, with min and max,
# and the ratio of the medians. Prints figures; it asserts nothing.
#
#   bench/md5/digest-vs-md5sum.sh [BUILD_DIR]
#   RUNS=7 WORK_DIR=/var/tmp bench/md5/digest-vs-md5sum.sh build
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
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

# One run: "wall cpu" in seconds (cpu = user + system). Wall time is the
# figure; CPU time helps to read it on a machine that is busy with other work.
time_one() {
  local TIMEFORMAT='%R %U %S' out
  out=$( { time "$@" >/dev/null; } 2>&1 )
  echo "$out" | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Prints "median min max cpu-median" of RUNS runs.
measure() {
  local i samples
  samples=$(for ((i = 0; i < runs; i++)); do time_one "$@"; done)
  local walls cpus
  walls=$(cut -d' ' -f1 <<<"$samples")
  cpus=$(cut -d' ' -f2 <<<"$samples")
  echo "$(median <<<"$walls") $(sort -g <<<"$walls" | head -n1) $(sort -g <<<"$walls" | tail -n1) $(median <<<"$cpus")"
}

read -r our_med our_min our_max our_cpu < <(measure "$publish" digest "$file")
read -r ref_med ref_min ref_max ref_cpu < <(measure md5sum "$file")
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf "%-26s %8s %8s %8s %10s   (seconds, %d runs, %d bytes)\n" "" median min max "cpu median" "$runs" "$size"
printf "%-26s %8.3f %8.3f %8.3f %10.3f\n" "quillfen-publish digest" "$our_med" "$our_min" "$our_max" "$our_cpu"
printf "%-26s %8.3f %8.3f %8.3f %10.3f\n" "md5sum" "$ref_med" "$ref_min" "$ref_max" "$ref_cpu"
printf "ratio (ours / md5sum, wall medians): %.3f\n" "$(echo "$our_med / $ref_med" | bc -l)"
printf "ratio (ours / md5sum, cpu medians):  %.3f\n" "$(echo "$our_cpu / $ref_cpu" | bc -l)"
