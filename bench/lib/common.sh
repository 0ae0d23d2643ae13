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

# Makes namespace NAMESPACE and joins it to the bridge br0 of namespace
# BRIDGE_NS by a veth pair: eth0 (ADDRESS/24) inside, p-NAME on the bridge.
bench_join_bridge() {  # namespace bridge-namespace name address
  local ns=$1 bridge=$2 name=$3 address=$4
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
