#!/usr/bin/env bash
# Swarm download: four of our seeders (quillfen-publish seed) and opentracker;
# each client downloads the payload from scratch, one after the other, in an
# order that rotates from run to run. The figure is the time from launching
# the client to its report that the payload is complete (every piece checked);
# the file is then compared with the seeders' copy.
#
#   swarm.sh --shape loopback|constrained --build DIR --work DIR --out FILE
#            [--size BYTES] [--runs N] [--clients "quillfen aria2 transmission qbittorrent"]
#
# loopback:    everything on 127.0.0.0/8 of one namespace; tracker 127.0.0.1,
#              seeders 127.0.0.2-5.
# constrained: each peer in a namespace of its own, all joined to a bridge
#              namespace by veth pairs, every veth end shaped with
#              tbf rate 200mbit; tracker on the bridge (10.99.0.1), seeders
#              10.99.0.2-5, the downloading client a new address of
#              10.99.0.100-249 for every download.
#
# Quillfen is the program's download engine in a headless harness
# (quillfen-bench-engine), built from the same libraries with the program's
# session settings; "quillfen+md5" adds the program's own MD5 verification of
# the finished file. Extra harness rows with other transport choices:
# "quillfen-tcp-only", "quillfen-production-transport" (the production
# profile's: uTP accepted, and opened too once a peer shows that the session
# is behind a router; TCP otherwise), "quillfen-utp-incoming" (TCP for the
# connections it opens, uTP accepted from peers, whatever the network),
# "quillfen-utp-first" (uTP and TCP, TCP preferred: uTP is tried first on a
# new peer),
# "quillfen-utp-proportional"; and for the other clients
# with uTP turned off: "transmission-tcp-only", "qbittorrent-tcp-only".
#
# Result lines appended to FILE: "swarm SHAPE CLIENT RUN SECONDS|fail".
# Stops at BENCH_DEADLINE (Unix time) if set.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"

shape='' build='' work='' out='' size=$((512 << 20)) runs=5
clients="quillfen aria2 transmission qbittorrent"
bench_options "shape build work out size runs clients" "$@"
[ -n "$shape" ] && [ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
case "$shape" in loopback|constrained) ;; *) bench_die "--shape loopback|constrained" ;; esac
publish=$build/tools/quillfen-publish
harness=$build/bench/quillfen-bench-engine
deadline=${BENCH_DEADLINE:-$(($(date +%s) + 3600))}
rate_mbit=200

drop_network() {
  local ns
  for ns in qb-s1 qb-s2 qb-s3 qb-s4 qb-leech qb-br; do ip netns del "$ns" 2> /dev/null || true; done
  umount /run/netns 2> /dev/null || true
}
trap 'bench_stop_all; [ "$shape" != constrained ] || drop_network' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)

# ---------------------------------------------------------------- payload
payload_dir=$work/payload-$size
payload=$(bench_sample_payload "$publish" "$size" "$payload_dir")
name=$(basename "$payload")

# ---------------------------------------------------------------- network
in_peer() { "$@"; }       # runs a command where the peer NAME lives
tracker_ip=127.0.0.1
seeder_ip() { echo "127.0.0.$((1 + $1))"; }
leech_ns=''

make_constrained_network() {
  mkdir -p /run/netns
  mount -t tmpfs bench-netns /run/netns
  ip netns add qb-br
  ip -n qb-br link set lo up
  ip -n qb-br link add br0 type bridge
  ip -n qb-br addr add 10.99.0.1/24 dev br0
  ip -n qb-br link set br0 up
  local peer address
  for peer in s1:10.99.0.2 s2:10.99.0.3 s3:10.99.0.4 s4:10.99.0.5 leech:10.99.0.10; do
    address=${peer#*:}
    peer=${peer%%:*}
    bench_join_bridge "qb-$peer" qb-br "$peer" "$address"
    # Both directions of the peer's link: its sending end and the bridge's end.
    ip netns exec "qb-$peer" tc qdisc add dev eth0 root tbf rate ${rate_mbit}mbit burst 64kb latency 20ms
    ip netns exec qb-br tc qdisc add dev "p-$peer" root tbf rate ${rate_mbit}mbit burst 64kb latency 20ms
  done
}

if [ "$shape" = constrained ]; then
  make_constrained_network
  tracker_ip=10.99.0.1
  seeder_ip() { echo "10.99.0.$((1 + $1))"; }
  leech_ns=qb-leech
fi
ns_run() {  # ns_run NAMESPACE|'' COMMAND...
  local ns=$1
  shift
  if [ -n "$ns" ]; then exec ip netns exec "$ns" "$@"; else exec "$@"; fi
}

# ---------------------------------------------------------------- torrent, tracker, seeders
torrent=$work/$shape-$size.torrent
"$publish" make-torrent "$payload" --tracker "http://$tracker_ip:9800/announce" --piece-length 1048576 \
  --creation-date 1259107200 --out "$torrent" > /dev/null
NETNS=$([ "$shape" = constrained ] && echo qb-br || true) \
  bench_start_tracker "$tracker_ip" 9800 "$work/tracker-$shape" "$publish" "$torrent"

if [ "$shape" = constrained ]; then
  reach_tracker() { ip netns exec qb-leech bash -c 'exec 3<>/dev/tcp/10.99.0.1/9800' 2>/dev/null; }
  bench_wait_for 20 reach_tracker || bench_die "the constrained network does not carry packets"
fi

seed_logs=()
for i in 1 2 3 4; do
  ns=$([ "$shape" = constrained ] && echo "qb-s$i" || true)
  log=$work/seeder-$shape-$i.log
  (ns_run "$ns" "$publish" seed "$torrent" "$payload_dir" --bind "$(seeder_ip "$i")" --port $((7000 + i))) \
    > "$log" 2>&1 &
  bench_pids+=($!)
  seed_logs+=("$log")
done
all_seeding() {
  local log
  for log in "${seed_logs[@]}"; do grep -q ' seeding$' "$log" || return 1; done
}
bench_wait_for 120 all_seeding || { tail -n 3 "${seed_logs[@]}" >&2; bench_die "the seeders did not start seeding"; }
bench_log "$shape: four seeders and the tracker are up"

# ---------------------------------------------------------------- clients
# Each launcher starts one client in the background downloading into $dl,
# records its pid in client_pid and arranges for $done_file to receive the
# Unix time of completion.
hook() {  # a script that writes the time of its call into $done_file
  printf '#!/bin/sh\ndate +%%s.%%N > %q\n' "$done_file" > "$run_dir/hook.sh"
  chmod +x "$run_dir/hook.sh"
  echo "$run_dir/hook.sh"
}

launch_quillfen() {
  local transport=$1
  (ns_run "$leech_ns" "$harness" "$torrent" "$dl" --md5 --timeout "$timeout" --transport "$transport") \
    > "$run_dir/client.log" 2>&1 &
  client_pid=$!
}
launch_aria2() {
  (ns_run "$leech_ns" aria2c --dir="$dl" --seed-time=0 --on-bt-download-complete="$(hook)" \
    --summary-interval=0 --console-log-level=warn "$torrent") > "$run_dir/client.log" 2>&1 &
  client_pid=$!
}
launch_transmission() {
  mkdir -p "$run_dir/config"
  [ "${1:-}" != tcp ] || echo '{ "utp-enabled": false }' > "$run_dir/config/settings.json"
  (ns_run "$leech_ns" transmission-cli -g "$run_dir/config" -w "$dl" -f "$(hook)" "$torrent") \
    > "$run_dir/client.log" 2>&1 &
  client_pid=$!
}
launch_qbittorrent() {
  local config=$run_dir/profile/qBittorrent/config
  mkdir -p "$config"
  # Its defaults, with the legal notice accepted and a program run when a
  # torrent finishes.
  printf '[LegalNotice]\nAccepted=true\n\n[AutoRun]\nenabled=true\nprogram=%s\n' "$(hook)" > "$config/qBittorrent.conf"
  [ "${1:-}" != tcp ] || printf '\n[BitTorrent]\nSession\\BTProtocol=TCP\n' >> "$config/qBittorrent.conf"
  (ns_run "$leech_ns" qbittorrent-nox --profile="$run_dir/profile" --save-path="$dl" --webui-port=18080 "$torrent") \
    > "$run_dir/client.log" 2>&1 &
  client_pid=$!
}

# Runs one download; sets 'result' to the seconds it took or "fail" (and
# 'verified_seconds' for Quillfen: up to the end of its MD5 check).
one_download() {
  local client=$1
  run_dir=$work/run-$shape-$client
  rm -rf "$run_dir"
  mkdir -p "$run_dir"
  dl=$run_dir/download
  mkdir -p "$dl"
  done_file=$run_dir/done
  verified_seconds=''
  if [ "$shape" = constrained ]; then
    # A new address for every download: a seeder may still hold a connection
    # of the previous client (uTP notices a vanished peer only after a
    # timeout) and refuses a second one from the same address.
    download_count=$((download_count + 1))
    ip -n qb-leech addr flush dev eth0
    ip -n qb-leech addr add "10.99.0.$((100 + download_count % 150))/24" dev eth0
  fi
  local start finish
  start=$(bench_now)
  case "$client" in
    quillfen) launch_quillfen program ;;
    quillfen-tcp-only) launch_quillfen tcp-only ;;
    quillfen-production-transport) launch_quillfen production ;;
    quillfen-utp-proportional) launch_quillfen utp-proportional ;;
    quillfen-utp-first) launch_quillfen utp-first ;;
    quillfen-utp-incoming) launch_quillfen utp-incoming ;;
    aria2) launch_aria2 ;;
    transmission) launch_transmission ;;
    transmission-tcp-only) launch_transmission tcp ;;
    qbittorrent) launch_qbittorrent ;;
    qbittorrent-tcp-only) launch_qbittorrent tcp ;;
    *) bench_die "unknown client $client" ;;
  esac
  bench_pids+=($client_pid)
  result=fail
  if [[ $client == quillfen* ]]; then
    bench_wait_gone "$client_pid" $((timeout + 30)) || true
    finish=$(sed -n 's/^complete_epoch=//p' "$run_dir/client.log")
    local verified
    verified=$(sed -n 's/^verified_epoch=//p' "$run_dir/client.log")
    [ -z "$verified" ] || verified_seconds=$(bench_elapsed "$start" "$verified")
  else
    bench_wait_for "$timeout" test -s "$done_file" || true
    finish=$(cat "$done_file" 2>/dev/null || true)
  fi
  bench_stop "$client_pid" 15
  if [ -n "$finish" ] && cmp -s "$dl/$name" "$payload"; then
    result=$(bench_elapsed "$start" "$finish")
  else
    verified_seconds=''
    bench_log "$shape $client: no complete, identical file (log: $run_dir/client.log)"
    cp "$run_dir/client.log" "$work/failed-$shape-$client-$(date +%s).log" 2>/dev/null || true
  fi
  rm -rf "$dl"
  sync
}

# Per-download limit: four times the time the link needs (constrained), or
# one second per 2 MiB on loopback; at least one minute.
if [ "$shape" = constrained ]; then
  timeout=$(awk -v s="$size" -v r="$rate_mbit" 'BEGIN { t = 4 * s * 8 / (r * 1e6); printf "%d", (t < 60) ? 60 : t }')
else
  timeout=$(awk -v s="$size" 'BEGIN { t = s / 2097152; printf "%d", (t < 60) ? 60 : t }')
fi

download_count=0
read -r -a client_list <<< "$clients"
count=${#client_list[@]}
for ((run = 1; run <= runs; run++)); do
  for ((k = 0; k < count; k++)); do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      bench_log "$shape: time budget used up; stopping before run $run"
      break 2
    fi
    client=${client_list[$(((k + run - 1) % count))]}
    one_download "$client"
    bench_log "$shape run $run $client: $result s${verified_seconds:+ (with MD5 $verified_seconds s)}"
    echo "swarm $shape $client $run $result" >> "$out"
    if [ "$client" = quillfen ]; then
      echo "swarm $shape quillfen+md5 $run ${verified_seconds:-fail}" >> "$out"
    fi
  done
done
