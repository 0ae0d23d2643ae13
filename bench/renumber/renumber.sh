#!/usr/bin/env bash
# A player renumbered in the middle of a download, against the same download
# undisturbed, side by side: the production session (quillfen-bench-engine
# --profile production) in a namespace of its own, joined by a veth pair to
# the seeder (quillfen-publish seed) and opentracker; the seeder's end of the
# pair is shaped (tbf) to RATE megabits a second. In a
# renumbered run the player's address is removed a few seconds into the
# download, its link set down, and after GONE seconds the link comes back with
# a new address. The figure: how much longer than an undisturbed download the
# renumbered one takes, beyond the time the address was gone.
#
#   renumber.sh --build DIR --work DIR --out FILE [--before DIR] [--runs N]
#               [--size BYTES] [--rate MBIT] [--gone SECONDS] [--change renumber|drop|carrier]
#
# --change drop brings the link back with the address it had (a dropped link)
# instead of a new one. --change carrier leaves the player's address and link
# alone and takes the far end of its link down instead, as a pulled cable or a
# lost wireless network does: the player's link loses its carrier, keeps its
# address, and gets the carrier back after GONE seconds.
#
# --before names a second build folder (the engine before a change): its
# harness runs the same downloads, interleaved with the first's.
#
# Result lines appended to FILE: "renumber BUILD undisturbed|renumbered RUN SECONDS|fail GONE"
# (BUILD "after" for --build, "before" for --before; GONE 0 for undisturbed
# runs), then a summary per build on standard output.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"

build='' before='' work='' out='' runs=3 size=$((32 << 20)) rate=16 gone=10 change=renumber
bench_options "build before work out runs size rate gone change" "$@"
case "$change" in renumber|drop|carrier) ;; *) bench_die "--change renumber|drop|carrier" ;; esac
[ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
publish=$build/tools/quillfen-publish
# Seconds into the download at which the address goes.
change_after=4

drop_network() {
  ip netns del qr-player 2> /dev/null || true
  umount /run/netns 2> /dev/null || true
}
trap 'bench_stop_all; drop_network' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)

payload_dir=$work/payload-$size
payload=$(bench_sample_payload "$publish" "$size" "$payload_dir")

# ---------------------------------------------------------------- network
mkdir -p /run/netns
mount -t tmpfs bench-netns /run/netns
ip netns add qr-player
ip -n qr-player link set lo up
ip link add qr0 type veth peer name eth0 netns qr-player
ip addr add 10.68.0.1/24 dev qr0
ip link set qr0 up
tc qdisc add dev qr0 root tbf rate "${rate}mbit" burst 64kb latency 50ms
ip -n qr-player link set eth0 up

torrent=$work/renumber-$size.torrent
"$publish" make-torrent "$payload" --tracker "http://10.68.0.1:9800/announce" --piece-length 262144 \
  --creation-date 1259107200 --out "$torrent" > /dev/null
bench_start_tracker 10.68.0.1 9800 "$work/tracker" "$publish" "$torrent"
"$publish" seed "$torrent" "$payload_dir" --bind 10.68.0.1 --port 7001 > "$work/seeder.log" 2>&1 &
bench_pids+=($!)
bench_wait_for 60 grep -qs ' seeding$' "$work/seeder.log" || { tail -n 3 "$work/seeder.log" >&2; bench_die "the seeder did not start"; }

# ---------------------------------------------------------------- runs
# Every address is used once: the seeder may remember an earlier run's.
address_count=10
next_address() { address_count=$((address_count + 1)); address=10.68.0.$address_count; }
link_up() { ip -n qr-player -o link show eth0 | grep -q ' state UP '; }

# one_run BUILD_DIR LABEL KIND RUN
one_run() {
  local harness=$1/bench/quillfen-bench-engine label=$2 kind=$3 run=$4
  local address dl log start seconds gone_s=0 t_gone t_back
  next_address
  ip -n qr-player addr flush dev eth0
  ip -n qr-player addr add "$address/24" dev eth0
  bench_wait_for 10 link_up || bench_die "the player's link did not come up"
  dl=$work/dl-$label-$kind-$run
  log=$work/player-$label-$kind-$run.log
  rm -rf "$dl"
  mkdir -p "$dl"
  start=$(bench_now)
  ip netns exec qr-player "$harness" "$torrent" "$dl" --profile production --timeout 400 --poll-ms 50 \
    > "$log" 2>&1 &
  local pid=$!
  bench_pids+=("$pid")
  if [ "$kind" = renumbered ]; then
    sleep "$change_after"
    t_gone=$(bench_now)
    if [ "$change" = carrier ]; then
      ip link set qr0 down
      sleep "$gone"
      ip link set qr0 up
      bench_wait_for 10 link_up || bench_die "the player's link did not come back"
    else
      ip -n qr-player addr del "$address/24" dev eth0
      ip -n qr-player link set eth0 down
      sleep "$gone"
      ip -n qr-player link set eth0 up
      [ "$change" = drop ] || next_address
      ip -n qr-player addr add "$address/24" dev eth0
    fi
    t_back=$(bench_now)
    gone_s=$(bench_elapsed "$t_gone" "$t_back")
  fi
  wait "$pid" || true
  bench_pids=("${bench_pids[@]/$pid}")
  local done_at
  done_at=$(sed -n 's/^complete_epoch=//p' "$log")
  if [ -n "$done_at" ] && cmp -s "$dl/$(basename "$payload")" "$payload"; then
    seconds=$(bench_elapsed "$start" "$done_at")
  else
    seconds=fail
  fi
  echo "renumber $label $kind $run $seconds $gone_s" >> "$out"
  bench_log "$label $kind run $run: $seconds s (address gone $gone_s s)"
  rm -rf "$dl"
}

builds=("after:$build")
[ -z "$before" ] || builds+=("before:$before")
for ((run = 1; run <= runs; run++)); do
  for entry in "${builds[@]}"; do
    one_run "${entry#*:}" "${entry%%:*}" undisturbed "$run"
    one_run "${entry#*:}" "${entry%%:*}" renumbered "$run"
  done
done

# ---------------------------------------------------------------- summary
printf '%-7s %-22s %-22s %-12s %s\n' build "undisturbed s (min-max)" "renumbered s (min-max)" "gone s" "extra s beyond gone"
for entry in "${builds[@]}"; do
  label=${entry%%:*}
  read -r um umin umax < <(awk -v l="$label" '$2 == l && $3 == "undisturbed" && $5 != "fail" { print $5 }' "$out" | bench_stats)
  read -r rm rmin rmax < <(awk -v l="$label" '$2 == l && $3 == "renumbered" && $5 != "fail" { print $5 }' "$out" | bench_stats)
  read -r gm _ _ < <(awk -v l="$label" '$2 == l && $3 == "renumbered" && $5 != "fail" { print $6 }' "$out" | bench_stats)
  extra=$(awk -v r="$rm" -v u="$um" -v g="$gm" 'BEGIN { if (r == "-" || u == "-") print "-"; else printf "%.1f", r - u - g }')
  printf '%-7s %-22s %-22s %-12s %s\n' "$label" "$um ($umin-$umax)" "$rm ($rmin-$rmax)" "$gm" "$extra"
done
