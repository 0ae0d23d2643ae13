#!/usr/bin/env bash
# Runs every benchmark and prints one table. Everything runs inside network
# namespaces made for the run (loopback, and private addresses on veth pairs
# between namespaces of its own); no packet leaves the machine. Each figure
# is a ratio of medians measured side by side in the same run, with the
# spread (min-max) of the runs.
#
#   bench/run-all.sh [--quick] [--runs N] [--build DIR] [--keep]
#
#   --quick   128 MiB swarm payload, 3 runs of everything, 20 s idle window
#             (full: 512 MiB, 5 runs, 60 s); a few minutes instead of about
#             half an hour on two cores
#   --runs    N runs of every figure instead of the mode's (at least 3; the
#             flash crowd keeps its 3)
#   --build   build folder (default: build-bench next to this folder; it is
#             configured as Release and the needed targets are built)
#   --keep    keep the work folder (payloads, logs, raw results)
#
# Needs: cmake, ninja, opentracker, aria2c, nft, miniupnpd, transmission-cli, qbittorrent-nox,
# nginx, Xvfb, openbox, xdotool, python3, node with the npm package bittorrent-tracker,
# iproute2 (ip, tc), ping; root or user namespaces.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/lib/common.sh"

quick=0 build=$root/build-bench keep=0 runs_asked=''
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --runs) runs_asked=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) bench_die "unknown argument $1 (see --help)" ;;
  esac
done
build=$(mkdir -p "$build" && cd "$build" && pwd)

if [ "${BENCH_IN_OWN_NETNS:-}" != 1 ]; then
  for tool in cmake ninja opentracker aria2c nft miniupnpd transmission-cli qbittorrent-nox nginx Xvfb openbox xdotool python3 node npm ip tc ping; do
    command -v "$tool" > /dev/null || bench_die "$tool is missing (scripts/install-deps.sh)"
  done
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build/configure.log" 2>&1 ||
      { tail -n 20 "$build/configure.log"; bench_die "configure failed"; }
  fi
  bench_log "building the benchmark targets in $build"
  cmake --build "$build" -j2 --target quillfen quillfen-publish quillfen-bench-engine quillfen-bench-minimal-window \
    quillfen-without-news > "$build/bench-build.log" 2>&1 || { tail -n 30 "$build/bench-build.log"; bench_die "build failed"; }
fi
case "$runs_asked" in
  '') ;;
  *[!0-9]*) bench_die "--runs takes a number" ;;
  *) [ "$runs_asked" -ge 3 ] || bench_die "--runs must be 3 or more (medians with a spread)" ;;
esac
bench_own_namespaces "$0" --build "$build" $([ $quick = 1 ] && echo --quick) $([ $keep = 1 ] && echo --keep) \
  ${runs_asked:+--runs "$runs_asked"}

if [ $quick = 1 ]; then
  mode=quick size=$((128 << 20)) runs=3 idle=20 warmup=5 budget=18000
else
  mode=full size=$((512 << 20)) runs=5 idle=60 warmup=10 budget=19800
fi
runs=${runs_asked:-$runs}
export BENCH_DEADLINE=$(($(date +%s) + budget))
work=$(mktemp -d "${BENCH_WORK_DIR:-/var/tmp}/quillfen-bench.XXXXXX")
[ $keep = 1 ] || trap 'rm -rf "$work"' EXIT
results=$work/results.txt
began=$(date +%s)
{
  echo "meta mode $mode"
  echo "meta size $size"
  echo "meta runs $runs"
  echo "meta idle $idle"
  echo "meta rate_mbit 200"
  echo "meta date $(date -u +%Y-%m-%dT%H:%MZ)"
  echo "meta cores $(nproc)"
  echo "meta kernel $(uname -r)"
} > "$results"

item() {  # item NAME COMMAND...: a failing item is reported and the others go on
  local name=$1
  shift
  bench_log "== $name"
  # Each item is bounded too: what is left of the budget, at least 5 minutes.
  local limit=$((BENCH_DEADLINE - $(date +%s)))
  [ "$limit" -ge 300 ] || limit=300
  timeout -k 30 "$limit" "$@" || { bench_log "$name did not finish (status $?)"; echo "meta failed $name" >> "$results"; }
}

# Quillfen is the program's engine in the headless harness; the production
# transport row is the same engine with the production profile's uTP choice.
item "swarm download, loopback" "$here/swarm/swarm.sh" --shape loopback --build "$build" --work "$work/swarm" \
  --out "$results" --size "$size" --runs "$runs" \
  --clients "quillfen quillfen-production-transport quillfen-utp-incoming aria2 qbittorrent"
item "swarm download, 200 Mbit/s link" "$here/swarm/swarm.sh" --shape constrained --build "$build" \
  --work "$work/swarm" --out "$results" --size "$size" --runs "$runs" \
  --clients "quillfen quillfen-production-transport quillfen-utp-incoming aria2 transmission-tcp-only qbittorrent"
item "recheck at start" "$here/recheck/recheck.sh" --build "$build" --work "$work/recheck" --out "$results" --runs "$runs"
rm -rf "$work/swarm"  # the payloads are not needed any more
# The flash crowd keeps its own sizes in both modes: 16 downloaders, 128 MiB, 3 runs.
item "flash crowd" "$here/crowd/crowd.sh" --build "$build" --work "$work/crowd" --out "$results" --runs 3 \
  --clients "quillfen aria2" --setups "seeder web"
rm -rf "$work/crowd"
# The same crowd with its downloaders behind routers (bench/lib/nat.sh), each
# topology a crowd.sh of its own with its own network (about 47 minutes in
# all: the bare masquerade's crowds run to the plain server's time, about 8
# minutes each). aria2c runs in the café, with its local peer discovery;
# behind routers of their own its players, without uTP, cannot reach each
# other, and such a crowd takes the plain server's 7 minutes.
for topology in nat mixed upnp bare cafe; do
  case $topology in cafe) topology_clients="quillfen aria2" ;; *) topology_clients=quillfen ;; esac
  item "flash crowd, $topology" "$here/crowd/crowd.sh" --build "$build" --work "$work/crowd" --out "$results" --runs 3 \
    --clients "$topology_clients" --topology "$topology"
  rm -rf "$work/crowd"
done
# Carrier NAT that maps every flow to a fresh port, with IPv6 beside it behind
# the router's stateful firewall or none, and 0.5 % loss (row 8c): 8
# downloaders, 64 MiB, 3 runs in either mode, the topologies taking turns
# crowd by crowd; aria2c (IPv6 on) beside Quillfen except with loss. About
# 37 minutes: the three crowds of each run that go client-server (both clients in
# sym, aria2c in dual) take the plain server's 107 s and more each.
item "flash crowd, carrier NAT and IPv6" "$here/crowd/crowd.sh" --build "$build" --work "$work/crowd" --out "$results" \
  --runs 3 --peers 8 --size $((64 << 20)) --setups seeder --clients "quillfen aria2" --lossy-clients quillfen \
  --topology "flat sym dual v6open flat:0.5 dual:0.5" --series v6
rm -rf "$work/crowd"
# What the seed server sends in a flash crowd of 8 and 16 players: a piece at a
# time to each (its default) against the whole payload (--offers 0).
for crowd in 8 16; do
  item "flash crowd, what the seed server sends ($crowd)" "$here/crowd/crowd.sh" --build "$build" --work "$work/crowd" \
    --out "$results" --runs 3 --peers "$crowd" --size $((64 << 20)) --setups "seeder seeder-plain" \
    --clients "quillfen aria2" --series "s$crowd"
  rm -rf "$work/crowd"
done
# Distance (row 8e): 8 players, 64 MiB, the production session against
# aria2c with the same seeder, every internet link delayed 0, 10, 25 and 50 ms
# each way (round trips of 0, 40, 100 and 200 ms), one topology at a time,
# and 0.5 % loss at 100 ms; then a player whose link drops for 20 s in the
# flat and the home-router crowds. About 2 hours and a half: aria2c behind
# routers cannot punch through and takes the plain server's time and more.
for topology in flat nat cafe dual mixed; do
  item "flash crowd at a distance, $topology" "$here/crowd/crowd.sh" --build "$build" --work "$work/crowd" \
    --out "$results" --runs 3 --peers 8 --size $((64 << 20)) --setups seeder --clients "quillfen aria2" \
    --profile production --topology "$topology" --delay "0 10 25 50" --series "d$topology"
  rm -rf "$work/crowd"
done
item "flash crowd at a distance, with loss" "$here/crowd/crowd.sh" --build "$build" --work "$work/crowd" \
  --out "$results" --runs 3 --peers 8 --size $((64 << 20)) --setups seeder --clients "quillfen aria2" \
  --profile production --topology "flat:0.5 nat:0.5 cafe:0.5 dual:0.5 mixed:0.5" --delay 25 --series dloss
rm -rf "$work/crowd"
item "flash crowd, a link that drops" "$here/crowd/crowd.sh" --build "$build" --work "$work/crowd" \
  --out "$results" --runs 3 --peers 8 --size $((64 << 20)) --setups seeder --clients "quillfen aria2" \
  --profile production --topology "flat nat" --blink 20 --series blink
rm -rf "$work/crowd"
# One seed server against 32 and 64 downloaders on loopback, nginx beside it
# (about 25 minutes in either mode: 128 MiB, 3 runs).
item "seed server, many downloaders" "$here/server/server.sh" --build "$build" --work "$work/server" --out "$results" \
  --runs 3 --downloaders "32 64" --clients "aria2 quillfen"
rm -rf "$work/server"
# 1 and 4 GiB: check, verification and memory (download too); 8 GiB: check and verification.
item "large payloads" "$here/large/large.sh" --build "$build" --work "$work/large" --out "$results" --runs "$runs" \
  --sizes "1024 4096 8192" --download-sizes "1024 4096"
rm -rf "$work/large"

verify_md5() {
  RUNS=$runs WORK_DIR=$work "$root/bench/md5/digest-vs-md5sum.sh" "$build" > "$work/md5.txt" 2>&1 || return 1
  awk '/^quillfen-publish digest / { print "md5 digest " $3, $4, $5 }
       /^md5sum / { print "md5 md5sum " $2, $3, $4 }' "$work/md5.txt" >> "$results"
}
export -f verify_md5
export runs work root build results
item "verification" bash -c verify_md5
item "footprint" "$here/footprint/footprint.sh" --build "$build" --work "$work/footprint" --out "$results" \
  --runs "$runs" --seconds "$idle" --warmup "$warmup"
item "start-up" "$here/startup/startup.sh" --build "$build" --work "$work/startup" --out "$results" --runs "$runs"
echo "meta minutes $(( ($(date +%s) - began + 59) / 60 ))" >> "$results"

[ $keep = 0 ] || bench_log "work folder kept: $work"
echo
"$here/lib/table.sh" "$results"
