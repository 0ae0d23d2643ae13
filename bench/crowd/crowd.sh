#!/usr/bin/env bash
# Flash crowd: PEERS downloaders start at the same instant against one
# publisher seeder (quillfen-publish seed) and a tracker (opentracker, or a
# dual-stack one where IPv6 is in play, below), both started
# afresh for every crowd; the figure is the time from that instant until the
# last of them holds the whole payload (each file is then compared with the
# seeder's copy). Downloaders that are done go on seeding until the whole
# crowd is done, as players' programs do.
#
#   crowd.sh --build DIR --work DIR --out FILE [--size BYTES] [--runs N]
#            [--peers N] [--clients "quillfen aria2"] [--setups "seeder web"]
#            [--topology "TOPOLOGY[:LOSS] ..."] [--transport CHOICE] [--keep-logs]
#            [--seeders "NAME=PATH ..."] [--series NAME] [--lossy-clients "quillfen ..."]
#            [--profile program|production] [--delay "MS[:JITTER] ..."]
#            [--setting NAME=VALUE]... [--blink SECONDS]
#
# Every peer is in a network namespace of its own, joined to a bridge
# namespace (tracker, 10.98.0.1) by a veth pair shaped with tbf on both ends:
#   downloaders 10.98.0.11...: 20 Mbit/s up, 100 Mbit/s down
#   seeder      10.98.0.2:     40 Mbit/s up
#   web seed    10.98.0.3:     40 Mbit/s up (nginx serving the payload)
# Topologies (bench/lib/nat.sh builds the routers; the seeder, web seed and
# tracker stay on the bridge, reachable, as a publisher's servers are):
#   flat   every downloader on the bridge with an address of its own (above)
#   nat    every downloader behind a home router of its own (masquerade,
#          unsolicited packets dropped, no forwarded ports); the router has
#          the downloader's bridge address and its link is shaped instead
#   bare   the same behind a bare masquerade that filters nothing
#   upnp   the same behind a router with miniupnpd on its LAN side
#   mixed  downloaders 1-4 on the bridge, the others as in nat
#   cafe   every downloader on one LAN behind one router (10.98.0.11): the
#          café's link is shaped 20 Mbit/s up and 100 down for all of them,
#          the LAN is not shaped
#   sym    every downloader behind a carrier-grade NAT of its own that maps
#          each flow to a fresh random port and drops unsolicited packets
#   dual   sym, plus IPv6 routed by the same router, never translated, behind
#          its stateful firewall (new inbound dropped, replies let through):
#          the downloader has fd00:1:0:INDEX::2, the router fd00:98::INDEX+10
#          on the bridge (fd00:98::1, the seeder fd00:98::2)
#   v6open the same with the IPv6 firewall off
# In dual and v6open the seeder listens on both families and the tracker is
# the npm package bittorrent-tracker (tests/support/dual-stack-tracker.mjs)
# on the bridge, at tracker.crowd.test: a private /etc/hosts in this script's
# mount namespace gives that name 10.98.0.1 and fd00:98::1; aria2c runs with
# IPv6 on. Elsewhere the tracker is opentracker at 10.98.0.1 (IPv4 alone).
# ":LOSS" after a topology drops LOSS % of the packets (0.5, say) leaving
# each downloader's link in both directions, where the link is shaped
# (nftables numgen, or netem where the kernel has it; bench/lib/nat.sh's
# nat_loss); its rows are named with "-lossLOSS" added. Several topologies
# ("flat sym dual v6open dual:0.5") take turns crowd by crowd, the players'
# side of the network built afresh for each, so that their figures come
# from the same minutes of the machine. --lossy-clients gives the clients of
# the topologies with loss (default: those of --clients). --profile runs the
# harness with that profile in every topology (the flat crowd with the
# production session, say).
# --delay puts MS milliseconds (JITTER either side, uniform, in order) on
# every internet link in both directions: each downloader's on the bridge,
# each router's (home or café: the LAN behind it is not delayed), the
# seeder's and the web seed's, all alike (bench/lib/common.sh's
# bench_delay_link: a VDE hub and wire filter per link, in user space). The
# tracker is the bridge's own address and has no link of its own: a player
# reaches it across its own link alone. Two players, or a player and the
# seeder, are then about 4 x MS apart (a round trip crosses two delayed links
# twice): --delay 25 makes 100 ms. Several delays ("0 10 25 50") take turns
# crowd by crowd like the topologies, the network built afresh for each;
# rows with a delay are named with "-delayMS" added ("-delayMSjJITTER" with
# jitter). Every delayed network's hosts get permanent neighbour entries for
# each other, so no address resolution crosses a delayed link.
# --blink takes downloader 1's link to the bridge down 5 s into every crowd
# for SECONDS, and brings it back as it was (a pulled cable, a lost wireless
# network: its addresses stay; behind a router the router's link, in the
# café the café's, so every player there): rows get "-blinkSECONDS" added,
# and a "crowdblink" line tells when downloader 1 and the last of the others
# were done.
# Each crowd measures the round trip from downloader 1 to the seeder with
# ping (the same two delayed links as between two players; players behind
# routers that drop what they did not ask for cannot ping each other): 10
# pings at rest before the crowd starts, and one every half second while it
# runs (through the crowd's full links and busy processors).
# Behind routers Quillfen runs the production profile's whole session
# (--profile production: UPnP, NAT-PMP and local discovery on), and aria2c
# in the café turns its local peer discovery on; the setup is then "seeder"
# and the result lines are named after the topology.
# Setups: "seeder" (the seeder alone), "web" (the seeder and the web seed,
# named in the torrent's url-list); with "-super" added ("seeder-super",
# "web-super") the seeder uses the library's super-seeding (--super-seed),
# with "-plain" added it shows every peer the whole payload (--offers 0)
# instead of a few pieces at a time, with "-offersN" added N pieces at a time
# (--offers N).
# Clients: "quillfen" is the program's engine with the production transport
# in the headless harness (quillfen-bench-engine --transport production
# --stay-seconds, and --poll-ms 100: completion times to a tenth of a second,
# since sixteen harnesses asking every 10 ms cost CPU the crowd needs);
# "aria2" is aria2c seeding on after completion, without DHT or local peer
# discovery (its only tracker is the torrent's). --transport gives the
# harness another transport choice than the production one, and --setting
# (repeatable) one of the library's settings by its own name: two crowd.sh
# at the same time, one with it and one without, compare the setting side by
# side (use --series to tell their rows apart).
#
# Result lines appended to FILE:
#   "crowdmeta KEY VALUE" (peers, size and the link rates, for the bound)
#   "crowd SETUP CLIENT RUN SECONDS|fail"
#   "crowdlinks SETUP CLIENT RUN TCP_OUT TCP_IN UTP_OUT UTP_IN HOLEPUNCHED" (Quillfen:
#     the payload bytes the downloaders received over each kind of connection)
#   "crowdlink SETUP CLIENT RUN BYTES" (cafe: what the café's link carried in)
#   "crowdrtt SETUP CLIENT RUN DELAY_MS JITTER_MS REST_MEDIAN REST_MAX LOAD_MEDIAN LOAD_MAX LOAD_LOST"
#     (the round trip from downloader 1 to the seeder in milliseconds, at rest
#     and during the crowd; LOAD_LOST: the pings of the crowd not answered
#     before the next one went, late or lost)
#   "crowdblink SETUP CLIENT RUN SECONDS_DOWN DOWNLOADER1_S OTHERS_LAST_S" (--blink)
#   "crowdcpu SETUP CLIENT RUN CLIENTS_CPU_S SEEDER_CPU_S BUSY_PCT SOFTIRQ_PCT SEEDER_UPLOADED_BYTES"
#     (CPU seconds of the downloaders together and of the seeder; the busy
#     share of all the machine's cores over the crowd, whoever used them, and
#     the part of it spent in the kernel's network interrupts; what the seeder sent)
# --seeders compares quillfen-publish executables side by side, each crowd
# with each in turn (default: the build's alone); a seeder other than the
# first has its NAME added to the setup's row ("seeder+NAME").
# --series NAME puts "NAME/" before every row and crowdmeta key, so that a
# crowd of other sizes can share a results file with the main one.
# --keep-logs keeps every downloader's log and the seeder's of each crowd in
# WORK/logs/SETUP-CLIENT-RUN-TIME/ (the logs of a failed crowd are kept in
# WORK/failed/ in any case).
# Stops at BENCH_DEADLINE (Unix time) if set.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
. "$here/../lib/nat.sh"
bench_own_namespaces "$0" "$@"

build='' work='' out='' size=$((128 << 20)) runs=3 peers=16
clients="quillfen aria2" setups="seeder web" topologies=flat transport=production keep_logs=0 seeders= series= lossy_clients= profile_asked= delays=0
engine_settings=() blink=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --peers) peers=$2; shift 2 ;;
    --clients) clients=$2; shift 2 ;;
    --setups) setups=$2; shift 2 ;;
    --topology) topologies=$2; shift 2 ;;
    --transport) transport=$2; shift 2 ;;
    --keep-logs) keep_logs=1; shift ;;
    --seeders) seeders=$2; shift 2 ;;
    --series) series=$2; shift 2 ;;
    --lossy-clients) lossy_clients=$2; shift 2 ;;
    --profile) profile_asked=$2; shift 2 ;;
    --setting) engine_settings+=(--setting "$2"); shift 2 ;;
    --blink) blink=$2; shift 2 ;;
    --delay) delays=$2; shift 2 ;;
    *) bench_die "unknown argument $1" ;;
  esac
done
[ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
[ "$peers" -ge 1 ] && [ "$peers" -le 200 ] || bench_die "--peers wants 1 to 200"
[[ $blink =~ ^[0-9]+$ ]] || bench_die "--blink wants a whole number of seconds"
read -r -a topology_list <<< "$topologies"
[ ${#topology_list[@]} -ge 1 ] || bench_die "--topology wants at least one topology"
uses_ipv6=0
for item in "${topology_list[@]}"; do
  case "${item%%:*}" in
    flat|nat|bare|upnp|mixed|cafe|sym) ;;
    dual|v6open) uses_ipv6=1 ;;
    *) bench_die "--topology wants flat, nat, bare, upnp, mixed, cafe, sym, dual or v6open (not $item)" ;;
  esac
  [[ $item != *:* ]] || [[ ${item#*:} =~ ^[0-9]*\.?[0-9]+$ ]] || bench_die "--topology: $item: the loss wants a percentage"
done
read -r -a delay_list <<< "$delays"
[ ${#delay_list[@]} -ge 1 ] || bench_die "--delay wants at least one delay"
for item in "${delay_list[@]}"; do
  [[ $item =~ ^[0-9]+(\.[0-9]+)?(:[0-9]+(\.[0-9]+)?)?$ ]] || bench_die "--delay: $item: MS or MS:JITTER (milliseconds) wanted"
done
publish=$build/tools/quillfen-publish
harness=$build/bench/quillfen-bench-engine
[ -n "$seeders" ] || seeders="default=$publish"
read -r -a seeder_list <<< "$seeders"
deadline=${BENCH_DEADLINE:-$(($(date +%s) + 3600))}
up_mbit=20 down_mbit=100 seed_mbit=40 web_mbit=40
net=10.98.0 tracker_ip=10.98.0.1 seeder_ip=10.98.0.2 web_ip=10.98.0.3
leech_ip() { echo "$net.$((10 + $1))"; }
tracker_ip6=fd00:98::1 seeder_ip6=fd00:98::2
leech_ip6() { echo "fd00:98::$((10 + $1))"; }  # the router's WAN address
lan6_prefix() { echo "fd00:1:0:$1"; }            # the router's LAN, a /64
tracker_host=tracker.crowd.test

trap 'bench_stop_all; umount /run/netns 2> /dev/null || true' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)

# ---------------------------------------------------------------- network
# Namespaces are named in a tmpfs of this mount namespace alone, so the names
# meet no other benchmark's and vanish with the script.
mkdir -p /run/netns
mount -t tmpfs crowd-netns /run/netns
ip netns add cr-br
ip -n cr-br link set lo up
ip -n cr-br link add br0 type bridge
ip -n cr-br addr add "$tracker_ip/24" dev br0
ip -n cr-br link set br0 up

shape() {  # shape NAMESPACE DEVICE MBIT: tbf on the device's sending side
  ip netns exec "$1" tc qdisc add dev "$2" root tbf rate "$3mbit" burst 64kb latency 20ms
}
add_host() {  # add_host NAME ADDRESS UP_MBIT DOWN_MBIT|''
  local name=$1 address=$2
  bench_join_bridge "cr-$name" cr-br "$name" "$address"
  shape "cr-$name" eth0 "$3"
  [ -z "$4" ] || shape cr-br "p-$name" "$4"
}
add_host seed "$seeder_ip" "$seed_mbit" ''
add_host web "$web_ip" "$web_mbit" ''
if [ $uses_ipv6 = 1 ]; then
  # The bridge's own address is the routers' way on and the tracker's; the
  # bridge namespace routes between the routers' WAN addresses.
  ip -n cr-br addr add "$tracker_ip6/64" dev br0 nodad
  ip -n cr-seed addr add "$seeder_ip6/64" dev eth0 nodad
  ip -n cr-seed -6 route add default via "$tracker_ip6"
  { grep -v 'tracker\.crowd\.test' /etc/hosts || true
    printf '%s tracker.crowd.test\n%s tracker.crowd.test\n' "$tracker_ip" "$tracker_ip6"
  } > "$work/hosts"
  mount --bind "$work/hosts" /etc/hosts
fi

# The players' side of the network, built for one topology at a time:
# topology, loss (a percentage, 0 for none) and ipv6 (1 in dual and v6open)
# say which. Whatever it starts (miniupnpd) is in bench_pids from
# players_pids_from on.
lossy() {  # lossy NAMESPACE BRIDGE_PORT: the loss on a downloader's link, both ways
  [ "$loss" = 0 ] && return 0
  nat_loss "$1" eth0 "$loss"
  nat_loss cr-br "$2" "$loss"
}
delayed() {  # true when the links are to be delayed
  awk -v d="$delay_ms" -v j="$delay_jitter" 'BEGIN { exit !(d > 0 || j > 0) }'
}
delay_link() {  # delay_link NAME: the delay on the bridge's link p-NAME
  ! delayed || bench_delay_link cr-br "$1" "$work/vde" "$delay_ms" "$delay_jitter"
}
add_home() {  # add_home INDEX KIND: downloader INDEX behind a router of its own
  nat_router "cr-r$1" "$2" cr-br "$(leech_ip "$1")" 192.168.1 "$work/routers/r$1"
  shape "cr-r$1" eth0 "$up_mbit"
  shape cr-br "p-cr-r$1" "$down_mbit"
  lossy "cr-r$1" "p-cr-r$1"
  delay_link "cr-r$1"
  nat_machine "cr-l$1" "cr-r$1" "l$1" 192.168.1.2
  case "$topology" in
    dual) nat_router_ipv6 "cr-r$1" cr-br "$(leech_ip6 "$1")" "$(lan6_prefix "$1")" stateful ;;
    v6open) nat_router_ipv6 "cr-r$1" cr-br "$(leech_ip6 "$1")" "$(lan6_prefix "$1")" open ;;
    *) return 0 ;;
  esac
  nat_machine_ipv6 "cr-l$1" "$(lan6_prefix "$1")" 2
}
add_downloader() {  # add_downloader INDEX: downloader INDEX on the bridge
  add_host "l$1" "$(leech_ip "$1")" "$up_mbit" "$down_mbit"
  lossy "cr-l$1" "p-l$1"
  delay_link "l$1"
}
build_players() {
  local i
  players_pids_from=${#bench_pids[@]}
  case "$topology" in
    cafe)
      nat_router cr-cafe filtered cr-br "$(leech_ip 1)" 192.168.1
      shape cr-cafe eth0 "$up_mbit"
      shape cr-br p-cr-cafe "$down_mbit"
      lossy cr-cafe p-cr-cafe
      delay_link cr-cafe
      for ((i = 1; i <= peers; i++)); do nat_machine "cr-l$i" cr-cafe "l$i" "192.168.1.$((10 + i))"; done
      ;;
    *)
      for ((i = 1; i <= peers; i++)); do
        case "$topology" in
          flat) add_downloader "$i" ;;
          mixed) if [ "$i" -le 4 ]; then add_downloader "$i"; else add_home "$i" filtered; fi ;;
          nat) add_home "$i" filtered ;;
          dual|v6open) add_home "$i" sym ;;
          *) add_home "$i" "$topology" ;;
        esac
      done
      ;;
  esac
  ! delayed || bench_static_neighbours cr-br
}
# The seeder's and the web seed's delay, when it changes: before the
# players' network is built.
delay_servers() {
  bench_undelay_link cr-br seed
  bench_undelay_link cr-br web
  delayed || return 0
  delay_link seed
  delay_link web
}
# Takes the players' side down again: their processes, their links' delays,
# their links on the bridge (deleted here, so that the names are free at
# once), the bridge's loss rules and routes to their LANs, their namespaces,
# and what the servers' side remembers of their addresses.
drop_players() {
  local pid port ns table i
  for pid in "${bench_pids[@]:players_pids_from}"; do bench_stop "$pid" 10; done
  for port in $(bench_delayed_links cr-br); do
    case "$port" in seed|web) ;; *) bench_undelay_link cr-br "$port" ;; esac
  done
  for port in $(ip -n cr-br -o link show master br0 | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }'); do
    case "$port" in p-seed|p-web|dn-seed|dn-web) ;; *) ip -n cr-br link del "$port" ;; esac
  done
  for table in $(ip netns exec cr-br nft list tables netdev | awk '{ print $3 }'); do
    ip netns exec cr-br nft delete table netdev "$table"
  done
  for ((i = 1; i <= peers; i++)); do ip -n cr-br -6 route del "$(lan6_prefix "$i")::/64" 2> /dev/null || true; done
  for ns in $(ip netns list | awk '{ print $1 }'); do
    case "$ns" in cr-br|cr-seed|cr-web) ;; *) ip netns del "$ns" ;; esac
  done
  # The next players take the same addresses with other hardware addresses:
  # a neighbour entry still held reachable would send to the old one for up
  # to 45 s; a permanent one (a delayed network's) for ever.
  for ns in cr-br cr-seed cr-web; do ip -n "$ns" neigh flush all; ip -n "$ns" neigh flush all nud permanent; done
}
cafe_received() {  # bytes the café's router received on its WAN side so far
  ip netns exec cr-cafe cat /sys/class/net/eth0/statistics/rx_bytes
}
reach_tracker() {  # from the last downloader, over IPv6 too where it has it
  ip netns exec "cr-l$peers" bash -c "exec 3<>/dev/tcp/$tracker_ip/9800" 2> /dev/null &&
    { [ "$ipv6" = 0 ] || ip netns exec "cr-l$peers" bash -c "exec 3<>/dev/tcp/$tracker_ip6/9800" 2> /dev/null; }
}
# The dual-stack tracker: HTTP on port 9800 of every address of the bridge
# namespace, its pid in bench_pids.
start_dual_stack_tracker() {  # start_dual_stack_tracker DIR
  mkdir -p "$1"
  ip netns exec cr-br node "$here/../../tests/support/dual-stack-tracker.mjs" 9800 > "$1/tracker.log" 2>&1 &
  bench_pids+=($!)
  bench_wait_for 20 grep -qs '^ready' "$1/tracker.log" || { tail -n 3 "$1/tracker.log" >&2; bench_die "the dual-stack tracker did not start"; }
}

# ---------------------------------------------------------------- payload, torrents, tracker, web seed
payload_dir=$work/payload-$size
payload=$(bench_sample_payload "$publish" "$size" "$payload_dir")
name=$(basename "$payload")
# The torrents as a publisher makes them (the tool's default piece length).
# Where IPv6 is in play the tracker is named, so that it is reached over both
# families.
torrent_for() { echo "$work/crowd-$1-$([ "$ipv6" = 1 ] && echo dual || echo ipv4).torrent"; }
for tracker_at in "$tracker_ip" "$tracker_host"; do
  [ "$tracker_at" = "$tracker_ip" ] || [ $uses_ipv6 = 1 ] || continue
  ipv6=$([ "$tracker_at" = "$tracker_ip" ] && echo 0 || echo 1)
  "$publish" make-torrent "$payload" --tracker "http://$tracker_at:9800/announce" --creation-date 1259107200 \
    --out "$(torrent_for seeder)" > /dev/null
  "$publish" make-torrent "$payload" --tracker "http://$tracker_at:9800/announce" --creation-date 1259107200 \
    --web-seed "http://$web_ip:8080/$name" --out "$(torrent_for web)" > /dev/null
done

# One nginx process in the foreground, every file of its own in the work folder.
web=$work/web
bench_nginx_conf "$web" "$web_ip" "$payload_dir" 256
case " $setups | $topologies " in
  *" web"*" | "*flat*)  # only the flat crowd has setups other than the seeder alone
    ip netns exec cr-web nginx -p "$web" -e "$web/error.log" -c "$web/nginx.conf" > "$web/nginx.log" 2>&1 &
    bench_pids+=($!)
    reach_web() { ip netns exec cr-br bash -c "exec 3<>/dev/tcp/$web_ip/8080" 2> /dev/null; }
    bench_wait_for 20 reach_web || bench_die "nginx did not come up (see $web/error.log)"
    ;;
esac

pre=${series:+$series/}
{
  echo "crowdmeta ${pre}peers $peers"
  echo "crowdmeta ${pre}size $size"
  echo "crowdmeta ${pre}up_mbit $up_mbit"
  echo "crowdmeta ${pre}down_mbit $down_mbit"
  echo "crowdmeta ${pre}seed_mbit $seed_mbit"
  echo "crowdmeta ${pre}web_mbit $web_mbit"
  for item in "${topology_list[@]}"; do echo "crowdmeta ${pre}topology_${item%%:*} 1"; done
} >> "$out"

# ---------------------------------------------------------------- one crowd
# The plain server's time for the crowd (PEERS copies through the seeder's
# upload) plus a minute: a crowd slower than that has failed.
limit=$(awk -v n="$peers" -v f="$size" -v u="$seed_mbit" 'BEGIN { printf "%d", n * f * 8 / (u * 1e6) + 60 }')
ticks=$(getconf CLK_TCK)

cpu_seconds() {  # user + system seconds of process PID so far
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / t }' "/proc/$1/stat" 2> /dev/null || echo 0
}
machine_busy() {  # "busy softirq total" jiffies of all cores since boot
  awk '$1 == "cpu" { idle = $5 + $6; total = 0; for (i = 2; i <= NF; i++) total += $i; print total - idle, $8, total; exit }' /proc/stat
}
rtt_times() {  # the round trips (ms) a ping log shows, one a line
  sed -n 's/.* time=\([0-9.]*\) ms.*/\1/p' "$1"
}
seeder_uploaded() {  # bytes the seeder reported last
  sed -n 's/.*(\([0-9]*\) bytes).*/\1/p' "$1" | tail -n1
}

# Runs COMMAND... in namespace NS from the Unix time AT on: every downloader
# of the crowd starts at that instant.
at_instant() {  # at_instant AT NS COMMAND...
  local at=$1 ns=$2
  shift 2
  exec ip netns exec "$ns" bash -c \
    'sleep "$(awk -v at="$0" -v now="$(date +%s.%N)" "BEGIN { d = at - now; print (d > 0) ? d : 0 }")"; exec "$@"' \
    "$at" "$@"
}

launch() {  # launch CLIENT INDEX AT TORRENT: starts downloader INDEX, sets client_pid
  local client=$1 i=$2 at=$3 torrent=$4 dir=$run_dir/l$2
  mkdir -p "$dir/download"
  case "$client" in
    quillfen)
      (at_instant "$at" "cr-l$i" "$harness" "$torrent" "$dir/download" --transport "$transport" --profile "$profile" \
        "${engine_settings[@]}" \
        --timeout "$limit" --stay-seconds $((limit + 30)) --poll-ms 100) > "$dir/client.log" 2>&1 &
      ;;
    aria2)
      printf '#!/bin/sh\ndate +%%s.%%N > %q\n' "$dir/done" > "$dir/hook.sh"
      chmod +x "$dir/hook.sh"
      (at_instant "$at" "cr-l$i" aria2c --dir="$dir/download" --seed-ratio=0.0 \
        --seed-time=$(((limit + 59) / 60 + 1)) --enable-dht=false --enable-dht6=false --bt-enable-lpd=$([ "$topology" = cafe ] && echo true || echo false) \
        --disable-ipv6="$([ "$ipv6" = 1 ] && echo false || echo true)" \
        --on-bt-download-complete="$dir/hook.sh" --summary-interval=0 --console-log-level=warn \
        "$torrent") > "$dir/client.log" 2>&1 &
      ;;
    *) bench_die "unknown client $client" ;;
  esac
  client_pid=$!
}

count_done() {  # count_done CLIENT: how many downloaders have reported completion
  case "$1" in
    quillfen) { grep -l -s '^complete_epoch=' "$run_dir"/l*/client.log || true; } | wc -l ;;
    aria2) find "$run_dir" -mindepth 2 -maxdepth 2 -name done | wc -l ;;
  esac
}

blink_port() {  # the bridge's port of downloader 1's link (its router's, the café's)
  case "$topology" in
    flat|mixed) echo p-l1 ;;
    cafe) echo p-cr-cafe ;;
    *) echo p-cr-r1 ;;
  esac
}

completed_at() {  # completed_at CLIENT INDEX: the Unix time downloader INDEX reported completion, or nothing
  local dir=$run_dir/l$2
  case "$1" in
    quillfen) sed -n 's/^complete_epoch=//p' "$dir/client.log" 2> /dev/null ;;
    aria2) cat "$dir/done" 2> /dev/null || true ;;
  esac
}

# Runs one crowd; sets 'result' to its seconds or "fail", 'cpu_line' and
# 'rtt_line'.
one_crowd() {
  local setup=$1 client=$2 seed_tool=${3:-$publish}
  local torrent super=()
  torrent=$(torrent_for "${setup%%-*}")
  [[ $setup != *-super ]] || super=(--super-seed)
  [[ $setup != *-plain ]] || super=(--offers 0)
  [[ ! $setup =~ -offers([0-9]+)$ ]] || super=(--offers "${BASH_REMATCH[1]}")
  run_dir=$work/run
  rm -rf "$run_dir"
  mkdir -p "$run_dir"

  # A fresh tracker for every crowd: the last crowd's peers may still be
  # listed (aria2c leaves without saying so), and a listed address with an
  # old port hides the live peer there from libtorrent, which keeps one
  # port per address.
  if [ "$ipv6" = 1 ]; then
    start_dual_stack_tracker "$run_dir/tracker"
  else
    NETNS=cr-br bench_start_tracker "$tracker_ip" 9800 "$run_dir/tracker" "$publish" "$torrent"
  fi
  local tracker_pid=${bench_pids[-1]}
  bench_wait_for 20 reach_tracker || bench_die "the crowd's network does not carry packets"

  # A fresh seeder for every crowd, seeding before the crowd arrives.
  local seed_log=$run_dir/seeder.log
  local bind=(--bind "$seeder_ip")
  [ "$ipv6" = 0 ] || bind+=(--bind "$seeder_ip6")
  ip netns exec cr-seed "$seed_tool" seed "$torrent" "$payload_dir" "${bind[@]}" --port 7001 "${super[@]}" \
    > "$seed_log" 2>&1 &
  local seeder_pid=$!
  bench_pids+=($seeder_pid)
  bench_wait_for 120 grep -qs ' seeding$' "$seed_log" || { tail -n 3 "$seed_log" >&2; bench_die "the seeder did not start seeding"; }
  sleep 2  # its first announce

  # The round trip at rest, the crowd not started yet.
  ip netns exec cr-l1 ping -n -c 10 -i 0.2 -W 2 "$seeder_ip" > "$run_dir/ping-rest.log" 2>&1 || true
  local rest_rtt load_rtt
  rest_rtt=$(rtt_times "$run_dir/ping-rest.log" | bench_stats | awk '{ print $1, $3 }')

  local seeder_cpu0 seeder_up0 busy0 softirq0 total0 busy1 softirq1 total1 i
  seeder_cpu0=$(cpu_seconds "$seeder_pid")
  seeder_up0=$(seeder_uploaded "$seed_log")
  read -r busy0 softirq0 total0 < <(machine_busy)
  local cafe0=0
  [ "$topology" != cafe ] || cafe0=$(cafe_received)
  local start
  start=$(awk -v now="$(bench_now)" 'BEGIN { printf "%.3f", now + 3 }')
  local pids=()
  for ((i = 1; i <= peers; i++)); do
    launch "$client" "$i" "$start" "$torrent"
    pids+=("$client_pid")
    bench_pids+=("$client_pid")
  done
  # The round trip during the crowd: from its start to its end, every half
  # second (-O: a ping unanswered when the next goes says so).
  (at_instant "$start" cr-l1 ping -n -O -i 0.5 -W 2 -w $((limit + 10)) "$seeder_ip") > "$run_dir/ping-load.log" 2>&1 &
  local ping_pid=$!
  bench_pids+=("$ping_pid")
  local blink_pid=''
  if [ "$blink" -gt 0 ]; then
    local port
    port=$(blink_port)
    (at_instant "$(awk -v s="$start" 'BEGIN { printf "%.3f", s + 5 }')" cr-br bash -c \
      'ip link set "$0" down && sleep "$1"; ip link set "$0" up' "$port" "$blink") > "$run_dir/blink.log" 2>&1 &
    blink_pid=$!
    bench_pids+=("$blink_pid")
  fi
  local launched
  launched=$(bench_now)
  awk -v a="$launched" -v s="$start" 'BEGIN { exit !(a > s) }' && bench_log "the launch took longer than its 3 s head start"

  # Until every downloader is done, one of them has ended (they all stay
  # until told to go), or the limit. Checked lightly: the crowd needs the CPU.
  local end=$((EPOCHSECONDS + limit + 5)) done_count=0 gone=0 finish
  while [ "$EPOCHSECONDS" -lt "$end" ] && [ "$EPOCHSECONDS" -lt "$deadline" ]; do
    done_count=$(count_done "$client")
    gone=0
    for i in "${pids[@]}"; do kill -0 "$i" 2> /dev/null || gone=$((gone + 1)); done
    [ "$done_count" -lt "$peers" ] && [ "$gone" = 0 ] || break
    sleep 0.5
  done
  read -r busy1 softirq1 total1 < <(machine_busy)
  bench_stop "$ping_pid" 5
  if [ -n "$blink_pid" ]; then
    wait "$blink_pid" 2> /dev/null || true
    ip -n cr-br link set "$(blink_port)" up  # should the crowd have ended first
  fi
  load_rtt=$(rtt_times "$run_dir/ping-load.log" | bench_stats | awk '{ print $1, $3 }')
  rtt_line="$rest_rtt $load_rtt $(grep -c 'no answer yet' "$run_dir/ping-load.log" || true)"
  cafe_line=''
  [ "$topology" != cafe ] || cafe_line=$(($(cafe_received) - cafe0))
  local clients_cpu=0
  for i in "${pids[@]}"; do clients_cpu=$(awk -v a="$clients_cpu" -v b="$(cpu_seconds "$i")" 'BEGIN { printf "%.2f", a + b }'); done
  local seeder_cpu
  seeder_cpu=$(awk -v a="$seeder_cpu0" -v b="$(cpu_seconds "$seeder_pid")" 'BEGIN { printf "%.2f", b - a }')
  for i in "${pids[@]}"; do kill "$i" 2> /dev/null || true; done
  for i in "${pids[@]}"; do bench_stop "$i" 15; done
  sleep 1.2  # the seeder's last status line
  local seeder_up
  seeder_up=$(awk -v a="$seeder_up0" -v b="$(seeder_uploaded "$seed_log")" 'BEGIN { printf "%.0f", b - a }')
  bench_stop "$seeder_pid" 15
  bench_stop "$tracker_pid" 5

  result=fail blink_line=''
  if [ "$done_count" = "$peers" ]; then
    local times
    times=$(for ((i = 1; i <= peers; i++)); do completed_at "$client" "$i"; done | sort -g)
    finish=$(tail -n1 <<< "$times")
    result=$(bench_elapsed "$start" "$finish")
    bench_log "$setup $client: first done after $(bench_elapsed "$start" "$(head -n1 <<< "$times")") s," \
      "half after $(bench_elapsed "$start" "$(sed -n "$(((peers + 1) / 2))p" <<< "$times")") s"
    for ((i = 1; i <= peers; i++)); do
      cmp -s "$run_dir/l$i/download/$name" "$payload" || { result=fail; bench_log "downloader $i: the file differs"; }
    done
    if [ "$blink" -gt 0 ]; then
      local others
      others=$(for ((i = 2; i <= peers; i++)); do completed_at "$client" "$i"; done | sort -g | tail -n1)
      blink_line="$blink $(bench_elapsed "$start" "$(completed_at "$client" 1)") $(bench_elapsed "$start" "${others:-$start}")"
    fi
  else
    bench_log "$setup $client: $done_count of $peers done, $gone ended before they were done"
  fi
  links_line=''
  [ "$client" != quillfen ] || links_line=$(for kind in tcp_out tcp_in utp_out utp_in holepunched; do
    sed -n "s/^links_$kind=[0-9]* \([0-9]*\) .*/\1/p" "$run_dir"/l*/client.log | awk '{ s += $1 } END { printf "%.0f ", s }'
  done)
  if [ "$result" = fail ]; then
    mkdir -p "$work/failed"
    for ((i = 1; i <= peers; i++)); do cp "$run_dir/l$i/client.log" "$work/failed/$setup-$client-$i-$EPOCHSECONDS.log" 2> /dev/null || true; done
  fi
  if [ $keep_logs = 1 ]; then
    local kept=$work/logs/$setup-$client-$run-$EPOCHSECONDS
    mkdir -p "$kept"
    for ((i = 1; i <= peers; i++)); do cp "$run_dir/l$i/client.log" "$kept/downloader-$i.log" 2> /dev/null || true; done
    cp "$run_dir/seeder.log" "$kept/seeder.log" 2> /dev/null || true
    cp "$run_dir/tracker/tracker.log" "$kept/tracker.log" 2> /dev/null || true
    cp "$run_dir"/ping-*.log "$kept/" 2> /dev/null || true
  fi
  cpu_line="$clients_cpu $seeder_cpu $(awk -v b="$((busy1 - busy0))" -v s="$((softirq1 - softirq0))" \
    -v t="$((total1 - total0))" 'BEGIN { printf "%.0f %.0f", t ? 100 * b / t : 0, t ? 100 * s / t : 0 }') $seeder_up"
  rm -rf "$run_dir"
  sync
}

read -r -a setup_list <<< "$setups"
built='' servers_delay=0
for ((run = 1; run <= runs; run++)); do
  for item in "${topology_list[@]}"; do
    for delay_item in "${delay_list[@]}"; do
      delay_ms=${delay_item%%:*} delay_jitter=0
      [[ $delay_item != *:* ]] || delay_jitter=${delay_item#*:}
      delay_row=''
      ! delayed || delay_row=-delay$delay_ms
      awk -v j="$delay_jitter" 'BEGIN { exit !(j > 0) }' && delay_row+=j$delay_jitter
      topology=${item%%:*} loss=0
      [[ $item != *:* ]] || loss=${item#*:}
      awk -v p="$loss" 'BEGIN { exit !(p > 0) }' || loss=0
      ipv6=0
      case "$topology" in dual|v6open) ipv6=1 ;; esac
      # The flat crowd runs the program's settings; behind routers the
      # production profile's whole session, with the one seeder.
      profile=production setups_here=(seeder) item_clients=$clients
      [ "$topology" != flat ] || { profile=program; setups_here=("${setup_list[@]}"); }
      profile=${profile_asked:-$profile}
      [ "$loss" = 0 ] || item_clients=${lossy_clients:-$clients}
      read -r -a client_list <<< "$item_clients"
      if [ "$item $delay_item" != "$built" ]; then
        [ -z "$built" ] || drop_players
        [ "$delay_item" = "$servers_delay" ] || { delay_servers; servers_delay=$delay_item; }
        bench_log "the players' network: $topology$([ "$loss" = 0 ] || echo " with $loss % loss")$(! delayed ||
          echo ", links delayed $delay_ms ms each way (jitter $delay_jitter ms)")"
        build_players
        built="$item $delay_item"
      fi
      for setup in "${setups_here[@]}"; do
        for ((k = 0; k < ${#client_list[@]}; k++)); do
          if [ "$(date +%s)" -ge "$deadline" ]; then
            bench_log "crowd: time budget used up; stopping before run $run"
            break 5
          fi
          # The clients take turns going first from run to run.
          client=${client_list[$(((k + run - 1) % ${#client_list[@]}))]}
          # The seeders take turns going first too.
          for ((s = 0; s < ${#seeder_list[@]}; s++)); do
            seeder=${seeder_list[$(((s + run - 1) % ${#seeder_list[@]}))]}
            one_crowd "$setup" "$client" "${seeder#*=}"
            row=$setup
            [ "$topology" = flat ] || row=$topology
            [ "$loss" = 0 ] || row=$row-loss$loss
            row=$row$delay_row
            [ "$blink" = 0 ] || row=$row-blink$blink
            [ "$seeder" = "${seeder_list[0]}" ] || row=$row+${seeder%%=*}
            row=$pre$row
            bench_log "crowd run $run $row $client: $result s (CPU s downloaders, seeder; machine busy %, softirq %; seeder sent: $cpu_line)"
            echo "crowd $row $client $run $result" >> "$out"
            echo "crowdcpu $row $client $run $cpu_line" >> "$out"
            echo "crowdrtt $row $client $run $delay_ms $delay_jitter $rtt_line" >> "$out"
            bench_log "round trip downloader 1 - seeder (ms, median max): at rest $(cut -d' ' -f1-2 <<< "$rtt_line")," \
              "during the crowd $(cut -d' ' -f3-4 <<< "$rtt_line"), $(cut -d' ' -f5 <<< "$rtt_line") pings late or lost"
            [ -z "$links_line" ] || { echo "crowdlinks $row $client $run $links_line" >> "$out"
              bench_log "received over tcp_out tcp_in utp_out utp_in holepunched (bytes): $links_line"; }
            [ -z "$blink_line" ] || { echo "crowdblink $row $client $run $blink_line" >> "$out"
              bench_log "link down $(cut -d' ' -f1 <<< "$blink_line") s: downloader 1 done after $(cut -d' ' -f2 <<< "$blink_line") s, the others after $(cut -d' ' -f3 <<< "$blink_line") s"; }
            [ -z "$cafe_line" ] || { echo "crowdlink $row $client $run $cafe_line" >> "$out"
              bench_log "the café's link carried $cafe_line bytes in"; }
          done
        done
      done
    done
  done
done
