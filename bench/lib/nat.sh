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
#             NAT-PMP), adding forwarded ports to its own chains on request.
#
# miniupnpd refuses to forward to a private WAN address unless told the
# address is public; nat_router_upnp tells it the router's WAN address with
# ext_ip (the internet bridge is private, but it is all the internet there is).

# nat_router NAMESPACE KIND INTERNET_NS WAN_ADDRESS LAN_PREFIX [WORK_DIR]
# Makes the router NAMESPACE of KIND on the bridge br0 of INTERNET_NS, with
# WAN_ADDRESS/24 on eth0 and LAN_PREFIX.1/24 on its own bridge br0. An upnp
# router starts miniupnpd (its files in WORK_DIR, its process in bench_pids).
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
    filtered|upnp)
      # The router's own ports too: nothing on the WAN side is answered
      # unless the LAN (or the router) began the exchange.
      filter='
  chain input_wan {
    type filter hook input priority filter;
    iifname "eth0" ct state established,related accept
    iifname "eth0" drop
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
  local forward=''
  [ "$kind" = bare ] || forward="
  chain forward {
    type filter hook forward priority filter;
    iifname \"eth0\" ct state established,related accept
    $upnp_jump
    iifname \"eth0\" drop
  }"
  ip netns exec "$ns" nft -f - << EOF
table inet filter {
  chain postrouting {
    type nat hook postrouting priority srcnat;
    $upnp_post
    oifname "eth0" masquerade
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
