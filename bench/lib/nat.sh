# Players' networks for the benchmarks and tests (sourced after common.sh,
# not run): home routers and internet cafés as network namespaces between a
# LAN and the emulated internet, a bridge of private addresses in a
# namespace the caller made. Only private addresses, only namespaces of the
# caller's own: UPnP, NAT-PMP and local discovery reach nothing else.
#
# A router is a namespace with two sides:
#   eth0  its one address on the internet bridge (WAN), joined like any host
#         with bench_join_bridge;
#   br0   a LAN bridge, PREFIX.1/24, that machines join with nat_machine.
# Kinds of router (nftables, no forwarded ports):
#   filtered  masquerade, and packets from the WAN that belong to no
#             connection the LAN opened are dropped, as consumer routers do:
#             nothing answers them, not even the router's own kernel;
#   bare      masquerade alone: the router's kernel answers unsolicited
#             packets itself (TCP reset, ICMP port unreachable) and the
#             connection tracker keeps what came in, so a later packet from
#             the LAN to that peer leaves with a rewritten source port;
#   upnp      filtered, with miniupnpd on the LAN side alone (UPnP IGD and
#             NAT-PMP), adding forwarded ports to its own chains on request;
#   sym       filtered, and every flow leaves from a fresh random source port
#             (masquerade fully-random), as carrier NATs do: the port a peer
#             saw for one flow says nothing about the next, so hole punching
#             over IPv4 cannot work.
# All kinds translate IPv4 alone. nat_router_ipv6 adds IPv6 to a router,
# routed and never translated, behind a stateful firewall or none;
# nat_machine_ipv6 gives a machine its IPv6 address; nat_loss drops a share
# of the packets leaving an interface, in any topology; nat_delay delays a
# router's internet link both ways (common.sh's bench_delay_link, which
# delays any host's link to a bridge).
#
# miniupnpd refuses to forward to a private WAN address unless told the
# address is public; nat_router_upnp tells it the router's WAN address with
# ext_ip (the internet bridge is private, but it is all the internet there is).

# nat_router NAMESPACE KIND INTERNET_NS WAN_ADDRESS LAN_PREFIX [WORK_DIR]
# Makes the router NAMESPACE of KIND on the bridge br0 of INTERNET_NS, with
# WAN_ADDRESS/24 on eth0 and LAN_PREFIX.1/24 on its own bridge br0. An upnp
# router starts miniupnpd (its files in WORK_DIR, its process in bench_pids).
# Its IPv4 rules leave IPv6 alone: that is nat_router_ipv6's.
nat_router() {
  local ns=$1 kind=$2 internet=$3 wan=$4 lan=$5 dir=${6:-}
  bench_join_bridge "$ns" "$internet" "$ns" "$wan"
  ip -n "$ns" link add br0 type bridge
  ip -n "$ns" addr add "$lan.1/24" dev br0
  ip -n "$ns" link set br0 up
  ip netns exec "$ns" sysctl -qw net.ipv4.ip_forward=1
  local filter='' upnp_chains='' upnp_jump='' upnp_pre='' upnp_post=''
  case "$kind" in
    bare) ;;
    filtered|upnp|sym)
      # The router's own ports too: nothing on the WAN side is answered
      # unless the LAN (or the router) began the exchange.
      filter='
  chain input_wan {
    type filter hook input priority filter;
    iifname "eth0" ct state established,related accept
    meta nfproto ipv4 iifname "eth0" drop
  }'
      ;;
    *) bench_die "nat_router: unknown kind $kind" ;;
  esac
  if [ "$kind" = upnp ]; then
    # The chains miniupnpd fills (its default names, in one inet table).
    upnp_chains='
  chain miniupnpd {}
  chain prerouting_miniupnpd {}
  chain postrouting_miniupnpd {}
  chain prerouting {
    type nat hook prerouting priority dstnat;
    jump prerouting_miniupnpd
  }'
    upnp_jump='jump miniupnpd'
    upnp_post='jump postrouting_miniupnpd'
  fi
  local masquerade=masquerade
  [ "$kind" != sym ] || masquerade='masquerade fully-random'
  local forward=''
  [ "$kind" = bare ] || forward="
  chain forward {
    type filter hook forward priority filter;
    iifname \"eth0\" ct state established,related accept
    $upnp_jump
    meta nfproto ipv4 iifname \"eth0\" drop
  }"
  ip netns exec "$ns" nft -f - << EOF
table inet filter {
  chain postrouting {
    type nat hook postrouting priority srcnat;
    $upnp_post
    meta nfproto ipv4 oifname "eth0" $masquerade
  }$filter$forward$upnp_chains$upnp_pre
}
EOF
  [ "$kind" != upnp ] || nat_router_upnp "$ns" "$wan" "$lan" "$dir"
}

# nat_router_upnp NAMESPACE WAN_ADDRESS LAN_PREFIX WORK_DIR: miniupnpd in
# the router, serving its LAN alone, in the foreground, its pid in bench_pids.
nat_router_upnp() {
  local ns=$1 wan=$2 lan=$3 dir=$4
  [ -n "$dir" ] || bench_die "nat_router: an upnp router needs a work folder"
  mkdir -p "$dir"
  cat > "$dir/miniupnpd.conf" << EOF
ext_ifname=eth0
listening_ip=br0
port=0
enable_natpmp=yes
enable_upnp=yes
secure_mode=yes
system_uptime=yes
notify_interval=60
clean_ruleset_interval=600
uuid=$(cat /proc/sys/kernel/random/uuid)
upnp_table_name=filter
upnp_nat_table_name=filter
allow 1024-65535 $lan.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
  ip netns exec "$ns" miniupnpd -d -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" > "$dir/miniupnpd.log" 2>&1 &
  bench_pids+=($!)
}

# nat_machine NAMESPACE ROUTER_NS NAME ADDRESS: a machine on the router's
# LAN (ADDRESS/24 on eth0, the veth's far end p-NAME on the router's br0),
# its default route through the router.
nat_machine() {
  local ns=$1 router=$2 name=$3 address=$4
  bench_join_bridge "$ns" "$router" "$name" "$address"
  ip -n "$ns" route add default via "${address%.*}.1"
}

# nat_router_ipv6 NAMESPACE INTERNET_NS WAN6 LAN6_PREFIX FIREWALL
# Gives a router made by nat_router IPv6, routed and never translated: WAN6/64
# on eth0 (the bridge br0 of INTERNET_NS carries that /64 and must already
# have an address of its own in it, the routers' way on), LAN6_PREFIX::1/64 on
# br0, forwarding on, and in INTERNET_NS forwarding on and a route to
# LAN6_PREFIX::/64 via WAN6. FIREWALL is what a home router does with IPv6:
#   stateful  new connections and flows from the WAN to the LAN or to the
#             router itself are dropped, replies (connection tracker's
#             established, related) pass: two LAN machines behind such
#             routers reach each other only if both send first, the same
#             UDP flow from both ends (a simultaneous open);
#   open      everything forwarded.
# Addresses come without duplicate address detection, usable at once.
nat_router_ipv6() {
  local ns=$1 internet=$2 wan6=$3 lan6=$4 firewall=$5 gateway
  case "$firewall" in stateful|open) ;; *) bench_die "nat_router_ipv6: unknown firewall $firewall" ;; esac
  gateway=$(ip -n "$internet" -6 -o addr show dev br0 scope global | awk '{ sub("/.*", "", $4); print $4; exit }')
  [ -n "$gateway" ] || bench_die "nat_router_ipv6: the bridge in $internet has no IPv6 address of its own; give it one in the /64 of $wan6 first"
  ip netns exec "$internet" sysctl -qw net.ipv6.conf.all.forwarding=1
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.forwarding=1
  ip -n "$ns" addr add "$wan6/64" dev eth0 nodad
  ip -n "$ns" addr add "$lan6::1/64" dev br0 nodad
  ip -n "$ns" -6 route add default via "$gateway"
  ip -n "$internet" -6 route add "$lan6::/64" via "$wan6"
  [ "$firewall" = stateful ] || return 0
  # Neighbour discovery on the WAN link stays open, or the router could not
  # be found at all; what it answers beyond that is up to the tracker.
  ip netns exec "$ns" nft -f - << EOF
table ip6 firewall6 {
  chain input {
    type filter hook input priority filter;
    iifname "eth0" ct state established,related accept
    iifname "eth0" icmpv6 type { nd-neighbor-solicit, nd-neighbor-advert } accept
    iifname "eth0" drop
  }
  chain forward {
    type filter hook forward priority filter;
    iifname "eth0" ct state established,related accept
    iifname "eth0" drop
  }
}
EOF
}

# nat_machine_ipv6 NAMESPACE LAN6_PREFIX HOST: gives a machine made by
# nat_machine LAN6_PREFIX::HOST/64 on eth0 and its default IPv6 route
# through the router (LAN6_PREFIX::1).
nat_machine_ipv6() {
  local ns=$1 lan6=$2 host=$3
  ip -n "$ns" addr add "$lan6::$host/64" dev eth0 nodad
  ip -n "$ns" -6 route add default via "$lan6::1"
}

# nat_loss NAMESPACE INTERFACE PERCENT: drops PERCENT % (fractions to a
# hundredth, e.g. 0.5) of the packets of both families leaving INTERFACE in
# NAMESPACE, at random. Uses netem where the kernel has it, else nftables
# on the interface's egress hook.
nat_loss() {
  local ns=$1 iface=$2 percent=$3 n
  n=$(awk -v p="$percent" 'BEGIN { if (p !~ /^[0-9]*\.?[0-9]+$/ || p > 100) exit 1; printf "%d", p * 100 + 0.5 }') ||
    bench_die "nat_loss: $percent is no percentage"
  ip netns exec "$ns" tc qdisc add dev "$iface" root netem loss "$percent%" 2> /dev/null && return 0
  ip netns exec "$ns" nft -f - << EOF || bench_die "nat_loss: neither netem nor nftables' egress hook can drop packets on $iface in $ns"
table netdev loss_${iface//[^A-Za-z0-9_]/_} {
  chain egress {
    type filter hook egress device "$iface" priority filter;
    numgen random mod 10000 < $n drop
  }
}
EOF
}

# nat_delay ROUTER_NS INTERNET_NS DIR MS [JITTER]: delays the router's link to
# the internet bridge (its WAN, eth0) by MS milliseconds each way, JITTER
# either side (bench_delay_link; the hub's socket and logs in DIR). The
# machines on its LAN see the delay on everything beyond the router; the LAN
# itself stays undelayed.
nat_delay() {
  bench_delay_link "$2" "$1" "$3" "$4" "${5:-0}"
}
