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
ip -n qn-inet link set br0 up
bench_join_bridge qn-seed qn-inet seed 10.66.0.2
for i in 1 2; do
  nat_router "qn-r$i" filtered qn-inet "10.66.0.1$i" 192.168.1
  nat_machine "qn-h$i" "qn-r$i" "h$i" 192.168.1.2
done
nat_router qn-cafe filtered qn-inet 10.66.0.20 192.168.1
for i in 1 2 3; do nat_machine "qn-c$i" qn-cafe "c$i" "192.168.1.1$i"; done

NETNS=qn-inet bench_start_tracker 10.66.0.1 9800 "$work/tracker" "$publish" "$torrent"
reach_tracker() { ip netns exec "$1" bash -c 'exec 3<>/dev/tcp/10.66.0.1/9800' 2> /dev/null; }
for ns in qn-seed qn-h1 qn-h2 qn-c1; do
  bench_wait_for 20 reach_tracker "$ns" || bench_die "the tracker cannot be reached from $ns"
done
echo ready
sleep "$seconds" &
bench_pids+=($!)
wait "$!"
