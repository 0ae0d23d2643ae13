# Helpers shared by the benchmark scripts (sourced, not run).
#
# Every script that sources this keeps a list of the processes it started in
# 'bench_pids' and ends them, newest first, on exit.

bench_pids=()

# Started with an empty environment, bash sets a search path of its own but
# does not pass it on: programs that start others by name (ip netns exec tc,
# ip netns exec nginx) would then miss /usr/sbin.
export PATH

bench_log() { printf '[bench %s] %s\n' "$(date +%T)" "$*" >&2; }

bench_die() { bench_log "ERROR: $*"; exit 1; }

# Reads the arguments "--NAME VALUE" of a script into the variables of those
# names (a dash in NAME becomes an underscore); NAMES lists the ones it takes,
# anything else ends the script. Call as: bench_options "build work out runs" "$@"
bench_options() {
  local names=" $1 " name
  shift
  while [ $# -gt 0 ]; do
    name=${1#--}
    [ "$name" != "$1" ] && [[ "$names" == *" $name "* ]] || bench_die "unknown argument $1"
    [ $# -ge 2 ] || bench_die "$1 wants a value"
    printf -v "${name//-/_}" '%s' "$2"
    shift 2
  done
}

# The deterministic sample payload of SIZE bytes in FOLDER, made once and
# kept for later runs; prints the payload's path.
bench_sample_payload() {  # publish-tool size folder
  local publish=$1 size=$2 folder=$3
  if [ ! -f "$folder/done" ]; then
    bench_log "making the $size-byte payload"
    rm -rf "$folder"
    "$publish" sample --size "$size" --out "$folder" > /dev/null
    touch "$folder/done"
  fi
  find "$folder" -maxdepth 1 -type f -name '*.exe' | head -n1
}

# Unix time with nanoseconds.
bench_now() { date +%s.%N; }

# b - a, in seconds with three decimals.
bench_elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Ends the processes started so far (newest first) and waits for them.
bench_stop_all() {
  local i
  for ((i = ${#bench_pids[@]} - 1; i >= 0; i--)); do
    kill "${bench_pids[$i]}" 2>/dev/null || true
  done
  for ((i = ${#bench_pids[@]} - 1; i >= 0; i--)); do
    bench_wait_gone "${bench_pids[$i]}" 10 || kill -9 "${bench_pids[$i]}" 2>/dev/null || true
  done
  bench_pids=()
}

# Waits up to SECONDS by the clock for process PID to end; true when it has.
bench_wait_gone() {
  local pid=$1 deadline=$((SECONDS + $2))
  while :; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Ends one process (TERM, then KILL after SECONDS) and drops it from the list.
bench_stop() {
  local pid=$1 seconds=${2:-10} i kept=()
  kill "$pid" 2>/dev/null || true
  bench_wait_gone "$pid" "$seconds" || { kill -9 "$pid" 2>/dev/null || true; bench_wait_gone "$pid" 5 || true; }
  for i in "${bench_pids[@]}"; do [ "$i" = "$pid" ] || kept+=("$i"); done
  bench_pids=("${kept[@]}")
}

# Waits up to SECONDS by the clock (polling every 0.1 s; a slow try takes
# from the same time) until the command succeeds; 1 when the time is up.
# Each try must end by itself.
bench_wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  while :; do
    "$@" && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# "median min max" of the numbers on standard input (three decimals).
bench_stats() {
  sort -g | awk '{ v[NR] = $1 }
    END {
      if (NR == 0) { print "- - -"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.3f %.3f %.3f\n", m, v[1], v[NR]
    }'
}

# a / b with two decimals, "-" when either is missing or b is zero.
bench_ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}

# Starts opentracker on ADDRESS:PORT (HTTP and UDP) with the info-hashes of
# the given torrents whitelisted; runs in the current network namespace, or
# with NETNS set, in that named namespace. Work files go to DIR.
bench_start_tracker() {
  local address=$1 port=$2 dir=$3 publish=$4
  shift 4
  mkdir -p "$dir"
  : > "$dir/whitelist"
  local torrent
  for torrent in "$@"; do "$publish" info-hash "$torrent" >> "$dir/whitelist"; done
  # As root opentracker gives up its rights after a chroot into its folder;
  # the whitelist is then named relative to it.
  local user=()
  [ "$(id -u)" -ne 0 ] || user=(-u nobody)
  chmod 755 "$dir"
  chmod 644 "$dir/whitelist"
  (cd "$dir" && exec ${NETNS:+ip netns exec "$NETNS"} opentracker -i "$address" -p "$port" -P "$port" -d "$dir" \
    -w whitelist "${user[@]}") > "$dir/tracker.log" 2>&1 &
  bench_pids+=($!)
}

# Re-runs the calling script inside a network namespace and a mount namespace
# of its own (loopback up, nothing else), unless it already runs in one that
# a benchmark made. Call as: bench_own_namespaces "$0" "$@"
bench_own_namespaces() {
  [ "${BENCH_IN_OWN_NETNS:-}" = 1 ] && return 0
  export BENCH_IN_OWN_NETNS=1
  local flags=(-n -m --propagation private)
  [ "$(id -u)" -eq 0 ] || flags=(-r "${flags[@]}")
  exec unshare "${flags[@]}" -- bash -c 'ip link set lo up && exec "$0" "$@"' "$@"
}

# The hosts bench_join_bridge joined, as "NAMESPACE:NAME ..." for each
# bridge namespace (bench_static_neighbours reads it).
declare -gA bench_bridge_hosts=()

# Makes namespace NAMESPACE and joins it to the bridge br0 of namespace
# BRIDGE_NS by a veth pair: eth0 (ADDRESS/24) inside, p-NAME on the bridge.
bench_join_bridge() {  # namespace bridge-namespace name address
  local ns=$1 bridge=$2 name=$3 address=$4
  bench_bridge_hosts[$bridge]="${bench_bridge_hosts[$bridge]:-} $ns:$name"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip link add "v-$name" type veth peer name "p-$name"
  ip link set "v-$name" netns "$ns"
  ip link set "p-$name" netns "$bridge"
  ip -n "$ns" link set "v-$name" name eth0
  ip -n "$ns" addr add "$address/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$bridge" link set "p-$name" master br0
  ip -n "$bridge" link set "p-$name" up
}

# ---------------------------------------------------------------- delay
# A link made by bench_join_bridge delays its packets in both directions in
# user space (the kernel may lack netem), with VDE's hub and wire filter:
#
#   host eth0 ~ p-NAME --[dl-NAME bridge]-- dh-NAME (tap)
#     = vde_switch --hub (socket DIR/NAME) = wirefilter -d MS+JITTER
#     = dn-NAME (tap) --[br0]-- the other hosts
#
# Every device is in the bridge's namespace, so that runs in namespaces of
# their own never meet; the hub's socket is in the caller's folder DIR. The
# tbf shaping and loss rules of the veth stay where they were. A packet
# crossing the filter waits MS milliseconds, give or take JITTER (uniform),
# and never overtakes the one before it (the filter keeps the order), so a
# round trip between two hosts with delayed links takes about 4 x MS.
# Both programs run as this shell's children (bench_pids), their console
# input a FIFO nobody writes to: at the end of their input they would leave.
declare -gA bench_delays=()  # "BRIDGE_NS NAME" -> "SWITCH_PID FILTER_PID"
bench_delay_input=''

# bench_delay_link BRIDGE_NS NAME DIR MS [JITTER]: delays the link p-NAME of
# the bridge br0 in BRIDGE_NS (the host bench_join_bridge joined as NAME, or a
# router nat_router made, whose NAME is its namespace) by MS milliseconds
# each way, JITTER (default 0) either side of it. MS and JITTER are numbers
# of milliseconds (fractions allowed); NAME is at most 12 characters.
bench_delay_link() {
  local bridge=$1 name=$2 dir=$3 ms=$4 jitter=${5:-0}
  local key="$bridge $name" number='^[0-9]+(\.[0-9]+)?$'
  [[ $ms =~ $number ]] && [[ $jitter =~ $number ]] || bench_die "bench_delay_link: $ms, $jitter: milliseconds wanted"
  [ -z "${bench_delays[$key]:-}" ] || bench_die "bench_delay_link: p-$name in $bridge is delayed already"
  [ ${#name} -le 12 ] || bench_die "bench_delay_link: $name: at most 12 characters (interface names)"
  ip -n "$bridge" link show "p-$name" > /dev/null || bench_die "bench_delay_link: no link p-$name in $bridge"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local sock=$dir/$name
  # The hub's socket and its clients' (a dot, pid and port after it) are Unix
  # socket names, at most 107 bytes.
  [ ${#sock} -le 80 ] || bench_die "bench_delay_link: $sock is too long a name for the hub's sockets"
  if [ -z "$bench_delay_input" ]; then
    mkfifo "$dir/.console-$$"
    exec {bench_delay_input}<> "$dir/.console-$$"
    rm -f "$dir/.console-$$"
  fi
  local dev
  ip -n "$bridge" link add "dl-$name" type bridge
  ip -n "$bridge" tuntap add dev "dh-$name" mode tap
  ip -n "$bridge" tuntap add dev "dn-$name" mode tap
  for dev in "dl-$name" "dh-$name" "dn-$name"; do
    ip netns exec "$bridge" sysctl -qw "net.ipv6.conf.$dev.disable_ipv6=1"
  done
  ip -n "$bridge" link set "p-$name" master "dl-$name"
  ip -n "$bridge" link set "dh-$name" master "dl-$name"
  ip -n "$bridge" link set "dn-$name" master br0
  for dev in "dl-$name" "dh-$name" "dn-$name"; do ip -n "$bridge" link set "$dev" up; done
  rm -rf "$sock"
  ip netns exec "$bridge" vde_switch --hub --tap "dh-$name" --sock "$sock" <&"$bench_delay_input" \
    > "$dir/$name-hub.log" 2>&1 &
  local hub=$!
  bench_pids+=("$hub")
  bench_wait_for 10 test -S "$sock/ctl" || bench_die "bench_delay_link: the hub of $name did not start: $(cat "$dir/$name-hub.log")"
  local delay=$ms
  awk -v j="$jitter" 'BEGIN { exit !(j > 0) }' && delay=$ms+$jitter
  ip netns exec "$bridge" wirefilter -v "$sock:tap://dn-$name" -d "$delay" <&"$bench_delay_input" \
    > "$dir/$name-filter.log" 2>&1 &
  local filter=$!
  bench_pids+=("$filter")
  bench_wait_for 10 grep -qs 'starting' "$dir/$name-filter.log" ||
    bench_die "bench_delay_link: the wire filter of $name did not start: $(cat "$dir/$name-filter.log")"
  bench_delays[$key]="$hub $filter"
}

# bench_undelay_link BRIDGE_NS NAME: ends the delay of p-NAME (its hub and
# filter, by their ids) and puts the link back on br0 if it is still there.
bench_undelay_link() {
  local bridge=$1 name=$2 key="$1 $2" pid dev
  [ -n "${bench_delays[$key]:-}" ] || return 0
  for pid in ${bench_delays[$key]}; do bench_stop "$pid" 5; done
  unset "bench_delays[$key]"
  ! ip -n "$bridge" link show "p-$name" > /dev/null 2>&1 || ip -n "$bridge" link set "p-$name" master br0
  for dev in "dn-$name" "dh-$name" "dl-$name"; do ip -n "$bridge" link del "$dev" 2> /dev/null || true; done
}

# bench_delayed_links BRIDGE_NS: the NAMEs of the delayed links of BRIDGE_NS.
bench_delayed_links() {
  local key
  for key in "${!bench_delays[@]}"; do [ "${key%% *}" != "$1" ] || echo "${key#* }"; done
}

# bench_static_neighbours BRIDGE_NS: gives every host on the bridge br0 of
# BRIDGE_NS, and the bridge's namespace itself, permanent neighbour entries
# (IPv4 and IPv6, the global addresses) for all the others, so that no
# address resolution crosses a delayed link or waits on a busy filter. Pins
# the bridge's hardware address first (a bridge takes its lowest port's
# otherwise, which changes as ports come and go). Call it again whenever the
# hosts change.
bench_static_neighbours() {
  local bridge=$1 entry ns name mac address hosts=() entries=() devs=()
  mac=$(ip -n "$bridge" -o link show dev br0 | sed -n 's|.* link/ether \([0-9a-f:]*\) .*|\1|p')
  ip -n "$bridge" link set br0 address "$mac"
  hosts+=("$bridge") devs+=(br0)
  for address in $(ip -n "$bridge" -o addr show dev br0 scope global | awk '{ sub("/.*", "", $4); print $4 }'); do
    entries+=("$bridge $address $mac")
  done
  local present=" $(ip netns list | awk '{ printf "%s ", $1 }')" seen=' '
  for entry in ${bench_bridge_hosts[$bridge]:-}; do
    ns=${entry%%:*} name=${entry#*:}
    # Hosts gone since, or joined under that name to another bridge, are left out.
    [[ $present == *" $ns "* ]] && [[ $seen != *" $ns "* ]] || continue
    ip -n "$bridge" link show "p-$name" > /dev/null 2>&1 || continue
    seen+="$ns "
    mac=$(ip -n "$ns" -o link show dev eth0 | sed -n 's|.* link/ether \([0-9a-f:]*\) .*|\1|p')
    hosts+=("$ns") devs+=(eth0)
    for address in $(ip -n "$ns" -o addr show dev eth0 scope global | awk '{ sub("/.*", "", $4); print $4 }'); do
      entries+=("$ns $address $mac")
    done
  done
  local i
  for ((i = 0; i < ${#hosts[@]}; i++)); do
    for entry in "${entries[@]}"; do
      read -r ns address mac <<< "$entry"
      [ "$ns" = "${hosts[$i]}" ] || echo "neigh replace $address lladdr $mac dev ${devs[$i]} nud permanent"
    done | ip -n "${hosts[$i]}" -batch - || bench_die "bench_static_neighbours: ${hosts[$i]}"
  done
}

# Starts a virtual display with a window manager (logs in DIR) and exports
# DISPLAY for it.
bench_start_display() {
  local dir=$1
  mkdir -p "$dir"
  exec 7> "$dir/display"
  Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp > "$dir/xvfb.log" 2>&1 &
  bench_pids+=($!)
  exec 7>&-
  bench_wait_for 60 test -s "$dir/display" || bench_die "Xvfb gave no display number within 60 s"
  export DISPLAY=":$(head -n1 "$dir/display")"
  openbox > "$dir/openbox.log" 2>&1 &
  bench_pids+=($!)
  # openbox announces itself on the root window once it manages the screen.
  wm_ready() { timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  bench_wait_for 60 wm_ready || bench_die "openbox did not manage the screen within 60 s"
}

# What the real program needs around it, with the build's sample payload:
# the payload complete in its download folder, the local tracker, the news
# page served locally and a virtual display. Everything goes into WORK under
# names that begin with NAME. Sets 'folder' (the download folder), 'digest'
# and 'title' (the main window's).
bench_sample_program_world() {  # source-folder publish-tool work name
  local src=$1 publish=$2 work=$3 name=$4
  local installer=Brantoria_CN_20091125.exe
  local sample_torrent=$src/res/sample/$installer.torrent
  digest=$(cat "$src/res/sample/payload.md5")
  title='《Lumatrel》客户端下载器'
  folder=$work/$name-download
  if ! cmp -s "$folder/$installer.torrent" "$sample_torrent"; then
    rm -rf "$folder"
    "$publish" sample --out "$folder" > /dev/null
  fi
  cmp -s "$folder/$installer.torrent" "$sample_torrent" || bench_die "the sample payload does not match res/sample"
  bench_start_tracker 127.0.0.1 9800 "$work/$name-tracker" "$publish" "$sample_torrent"
  python3 -m http.server 9880 --bind 127.0.0.1 --directory "$src/demo/www" > "$work/$name-news.log" 2>&1 &
  bench_pids+=($!)
  bench_start_display "$work/$name-display"
}

# Ends a program and the processes it started (the web engine's), then lets
# the machine settle for a second.
bench_stop_program() {  # pid
  local pid=$1 rest p
  rest=$(bench_descendants "$pid")
  bench_stop "$pid"
  for p in $rest; do kill "$p" 2>/dev/null || true; done
  sleep 1
}

# Prepares the program's world in DIR for one run: a private runtime folder,
# temporary folder and configuration in which the download folder FOLDER was
# stored before (so no folder is asked for). Exports the variables.
bench_program_home() {
  local dir=$1 folder=$2 digest=$3
  rm -rf "$dir"
  mkdir -p "$dir"/{config/Orvanel,run,tmp}
  chmod 700 "$dir/run"
  # The settings file is named after the executable.
  local name
  for name in quillfen quillfen-without-news; do
    printf '[%s]\nDownloadDir=%s\n' "$digest" "$folder" > "$dir/config/Orvanel/$name.conf"
  done
  export XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run" TMPDIR="$dir/tmp"
  export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
}

# The process ids of every descendant of PID.
bench_descendants() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    bench_descendants "$child"
  done
}

# Waits (polling every 10 ms, up to SECONDS) until a viewable window titled
# exactly TITLE exists.
bench_wait_window() {
  local title=$1 end=$((EPOCHSECONDS + $2))
  while [ "$EPOCHSECONDS" -lt "$end" ]; do
    xdotool search --onlyvisible --name "^$title\$" > /dev/null 2>&1 && return 0
    sleep 0.01
  done
  return 1
}

# Writes WEB/nginx.conf: one nginx process in the foreground serving FOLDER
# on ADDRESS:8080 with sendfile, every file of its own (pid, logs, temporary
# folders) in WEB. CONNECTIONS is worker_connections (the descriptor limit is
# four times that).
bench_nginx_conf() {  # web address folder connections
  local web=$1 address=$2 folder=$3 connections=$4
  mkdir -p "$web/temp"
  cat > "$web/nginx.conf" << EOF
daemon off;
master_process off;
worker_rlimit_nofile $((connections * 4));
pid $web/nginx.pid;
error_log $web/error.log;
events { worker_connections $connections; }
http {
  default_type application/octet-stream;
  access_log $web/access.log;
  client_body_temp_path $web/temp;
  proxy_temp_path $web/temp;
  fastcgi_temp_path $web/temp;
  uwsgi_temp_path $web/temp;
  scgi_temp_path $web/temp;
  sendfile on;
  server { listen $address:8080; root $folder; }
}
EOF
}
