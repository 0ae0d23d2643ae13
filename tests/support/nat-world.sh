#!/usr/bin/env bash
# The players' networks of the NAT tests (tests/engine/tst_engine_nat.cpp),
# built with the benchmarks' router helper (bench/lib/nat.sh):
#
#   qn-inet   the emulated internet: bridge br0, 10.66.0.1/24, opentracker on 10.66.0.1:9800
#   qn-seed   the publisher's seeder, 10.66.0.2, on the bridge
#   qn-p1/2/3 three players with addresses of their own, 10.66.0.31-33, on
#             the bridge (IPv4 alone)
#   qn-r1/2   two home routers (10.66.0.11, .12: masquerade, unsolicited packets
#             dropped, no forwarded ports), each with one player on its LAN:
#             qn-h1, qn-h2 at 192.168.1.2
#   qn-cafe   a café's router (10.66.0.20) with three machines on its LAN:
#             qn-c1, qn-c2, qn-c3 at 192.168.1.11-13
#   qn-r3/4   two dual-stack home routers as Chinese carriers hand them out
#             (kind sym: IPv4 masquerade with a random port for every flow,
#             unsolicited packets dropped; IPv6 routed, behind a stateful
#             firewall: 10.66.0.13, .14 and fd00:98::13, ::14), each with one
#             player: qn-h3 at 192.168.1.2 and fd00:13::2, qn-h4 at
#             192.168.1.2 and fd00:14::2
#   qn-r5/6   the same with the IPv6 firewall off (10.66.0.15, .16 and
#             fd00:98::15, ::16): qn-h5 at fd00:15::2, qn-h6 at fd00:16::2,
#             reachable over IPv6
#
# The bridge also carries IPv6 (fd00:98::1/64), the seeder has fd00:98::2,
# and a dual-stack tracker (npm's bittorrent-tracker, which opentracker is
# not) answers on port 9801 of both of qn-inet's addresses.
#
#   [NAT_WORLD_DELAY="HOST=MS[:JITTER] ..."] nat-world.sh WORK_DIR PUBLISH_TOOL TORRENT [SECONDS]
#
# NAT_WORLD_DELAY delays the internet links of the hosts named (qn-seed,
# qn-p1 ... qn-p3, qn-r1 ... qn-r6, qn-cafe, or "all" for every one of them) by MS
# milliseconds each way, JITTER either side (bench/lib/common.sh's
# bench_delay_link: a VDE hub and wire filter per link, in user space, its
# sockets and logs in WORK_DIR/vde); the LANs behind the routers are not
# delayed, nor is the tracker (the bridge's own address). Two players whose
# routers' links have MS each are 4 x MS apart in a round trip:
# NAT_WORLD_DELAY="qn-r1=25 qn-r2=25" puts qn-h1 and qn-h2 100 ms apart.
# With a delay, every host on the bridge gets permanent neighbour entries
# for the others. Without it the links are as fast as the machine.
#
# Run it as root in a network namespace and a mount namespace of the caller's
# own, with an empty tmpfs on /run/netns: the namespaces' names live there
# and the caller starts its peers in them with 'ip netns exec'. Prints
# "ready" once the networks carry packets and the tracker (whitelisted with
# TORRENT) listens, then stays until TERM or SECONDS (default 300) and ends
# the processes it started.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts whatever the caller's locale
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../bench/lib/common.sh"
. "$here/../../bench/lib/nat.sh"
[ $# -ge 3 ] || bench_die "usage: nat-world.sh WORK_DIR PUBLISH_TOOL TORRENT [SECONDS]"
work=$1 publish=$2 torrent=$3 seconds=${4:-300}
trap 'bench_stop_all' EXIT
trap 'exit 0' TERM INT

ip netns add qn-inet
ip -n qn-inet link set lo up
ip -n qn-inet link add br0 type bridge
ip -n qn-inet addr add 10.66.0.1/24 dev br0
ip -n qn-inet addr add fd00:98::1/64 dev br0 nodad
ip -n qn-inet link set br0 up
bench_join_bridge qn-seed qn-inet seed 10.66.0.2
ip -n qn-seed addr add fd00:98::2/64 dev eth0 nodad
ip -n qn-seed -6 route add default via fd00:98::1
for i in 1 2 3; do bench_join_bridge "qn-p$i" qn-inet "p$i" "10.66.0.3$i"; done
for i in 1 2; do
  nat_router "qn-r$i" filtered qn-inet "10.66.0.1$i" 192.168.1
  nat_machine "qn-h$i" "qn-r$i" "h$i" 192.168.1.2
done
nat_router qn-cafe filtered qn-inet 10.66.0.20 192.168.1
for i in 1 2 3; do nat_machine "qn-c$i" qn-cafe "c$i" "192.168.1.1$i"; done
for i in 3 4 5 6; do
  firewall=stateful
  [ "$i" -le 4 ] || firewall=open
  nat_router "qn-r$i" sym qn-inet "10.66.0.1$i" 192.168.1
  nat_router_ipv6 "qn-r$i" qn-inet "fd00:98::1$i" "fd00:1$i" "$firewall"
  nat_machine "qn-h$i" "qn-r$i" "h$i" 192.168.1.2
  nat_machine_ipv6 "qn-h$i" "fd00:1$i" 2
done

# The delays, once every link is there.
delayed_hosts=(qn-seed qn-p1 qn-p2 qn-p3 qn-r1 qn-r2 qn-r3 qn-r4 qn-r5 qn-r6 qn-cafe)
if [ -n "${NAT_WORLD_DELAY:-}" ]; then
  for item in $NAT_WORLD_DELAY; do
    [[ $item =~ ^([a-z0-9-]+)=([0-9]+(\.[0-9]+)?)(:([0-9]+(\.[0-9]+)?))?$ ]] ||
      bench_die "NAT_WORLD_DELAY: $item: HOST=MS or HOST=MS:JITTER wanted"
    host=${BASH_REMATCH[1]} ms=${BASH_REMATCH[2]} jitter=${BASH_REMATCH[5]:-0} hosts=()
    case " all ${delayed_hosts[*]} " in *" $host "*) ;; *) bench_die "NAT_WORLD_DELAY: no host $host (${delayed_hosts[*]} or all)" ;; esac
    [ "$host" = all ] && hosts=("${delayed_hosts[@]}") || hosts=("$host")
    for host in "${hosts[@]}"; do
      case "$host" in
        qn-seed|qn-p[0-9]) bench_delay_link qn-inet "${host#qn-}" "$work/vde" "$ms" "$jitter" ;;
        *) nat_delay "$host" qn-inet "$work/vde" "$ms" "$jitter" ;;
      esac
    done
  done
  bench_static_neighbours qn-inet
fi

NETNS=qn-inet bench_start_tracker 10.66.0.1 9800 "$work/tracker" "$publish" "$torrent"
ip netns exec qn-inet node "$here/dual-stack-tracker.mjs" 9801 > "$work/dual-stack-tracker.log" 2>&1 &
bench_pids+=($!)
reach() { ip netns exec "$1" bash -c "exec 3<>/dev/tcp/$2/$3" 2> /dev/null; }
for ns in qn-seed qn-h1 qn-h2 qn-c1 qn-h5; do
  bench_wait_for 20 reach "$ns" 10.66.0.1 9800 || bench_die "the tracker cannot be reached from $ns"
done
for ns in qn-seed qn-h3 qn-h4 qn-h5 qn-h6; do
  bench_wait_for 20 reach "$ns" fd00:98::1 9801 ||
    bench_die "the dual-stack tracker cannot be reached over IPv6 from $ns: $(cat "$work/dual-stack-tracker.log")"
done
echo ready
sleep "$seconds" &
bench_pids+=($!)
wait "$!"
