#!/usr/bin/env bash
# The players' networks of the NAT tests (tests/engine/tst_engine_nat.cpp),
# built with the benchmarks' router helper (bench/lib/nat.sh):
#
#   qn-inet   the emulated internet: bridge br0, 10.66.0.1/24, opentracker on 10.66.0.1:9800
#   qn-seed   the publisher's seeder, 10.66.0.2, on the bridge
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
#   nat-world.sh WORK_DIR PUBLISH_TOOL TORRENT [SECONDS]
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
