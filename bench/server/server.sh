#!/usr/bin/env bash
# One seed server, many downloaders: N downloaders start at the same instant
# on one loopback against one `quillfen-publish seed` (and opentracker), and
# in the same run the same N fetch the same payload over HTTP from nginx
# (sendfile on), the floor a publisher compares a seed server with. The
# downloaders upload nothing to each other (aria2c with --seed-time=0 and no
# peer exchange; above all, a firewall rule of this namespace refuses every
# connection between two downloaders), so the server sends every byte, as
# nginx does. Figures of the server process alone (/proc/PID/stat before and
# after the crowd): its upload in bytes per second and its CPU seconds per
# GiB sent; its resident size at start, middle and end of the crowd; the most
# peers it held at once.
#
#   server.sh --build DIR --work DIR --out FILE [--size BYTES] [--runs N]
#             [--downloaders "32 64"] [--clients "aria2 quillfen"]
#             [--seeders "seeder=PATH ..."] [--seed-options "..."]
#
# Addresses (all on this namespace's loopback, no rate limit anywhere):
#   tracker 127.0.0.1:9800, seeder 127.0.0.2:7001, nginx 127.0.0.3:8080,
#   downloader i 127.0.1.i (aria2c --interface, quillfen-bench-engine --bind).
# Clients: "aria2" is aria2c leaving at completion; "quillfen" is the
# program's engine in the headless harness (quillfen-bench-engine, leaving
# at completion). nginx is always fetched by aria2c (one connection each).
# Seeders: NAME=PATH pairs of quillfen-publish executables, compared side by
# side (default: seeder=BUILD/tools/quillfen-publish); each crowd starts a
# fresh one with --seed-options added.
#
# Result lines appended to FILE:
#   "servermeta KEY VALUE"
#   "server N SERVER CLIENT RUN SECONDS BYTES CPU_S RSS_START_KIB RSS_MID_KIB RSS_END_KIB
#           PEAK_KIB PEERS_MAX DONE BUSY_PCT"
#     (SERVER "nginx" or a seeder's NAME; CLIENT the downloaders; BYTES what
#     the server sent during the crowd; DONE how many downloaders finished
#     with the right file; BUSY_PCT the busy share of all the machine's cores,
#     whoever used them)
# Stops at BENCH_DEADLINE (Unix time) if set.
set -euo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../lib/common.sh"
bench_own_namespaces "$0" "$@"

build='' work='' out='' size=$((128 << 20)) runs=3 downloaders="32 64" clients=aria2 seeders='' seed_options=''
bench_options "build work out size runs downloaders clients seeders seed-options" "$@"
[ -n "$build" ] && [ -n "$work" ] && [ -n "$out" ] || bench_die "usage: see the head of $0"
publish=$build/tools/quillfen-publish
harness=$build/bench/quillfen-bench-engine
[ -n "$seeders" ] || seeders="seeder=$publish"
deadline=${BENCH_DEADLINE:-$(($(date +%s) + 3600))}
tracker_ip=127.0.0.1 seeder_ip=127.0.0.2 web_ip=127.0.0.3
leech_ip() { echo "127.0.1.$1"; }
ticks=$(getconf CLK_TCK)

trap 'bench_stop_all' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Downloaders may not reach each other: every byte comes from the server.
nft -f - << 'EOF'
table inet server_bench {
  chain out {
    type filter hook output priority 0; policy accept;
    ip saddr 127.0.1.0/24 ip daddr 127.0.1.0/24 meta l4proto tcp reject with tcp reset
    ip saddr 127.0.1.0/24 ip daddr 127.0.1.0/24 reject
  }
}
EOF

payload_dir=$work/payload-$size
payload=$(bench_sample_payload "$publish" "$size" "$payload_dir")
name=$(basename "$payload")
torrent=$work/server.torrent
"$publish" make-torrent "$payload" --tracker "http://$tracker_ip:9800/announce" --creation-date 1259107200 \
  --out "$torrent" > /dev/null

# One nginx process for the whole run, every file of its own in the work folder.
web=$work/web
bench_nginx_conf "$web" "$web_ip" "$payload_dir" 1024
nginx -p "$web" -e "$web/error.log" -c "$web/nginx.conf" > "$web/nginx.log" 2>&1 &
nginx_pid=$!
bench_pids+=("$nginx_pid")
reach_web() { bash -c "exec 3<>/dev/tcp/$web_ip/8080" 2> /dev/null; }
bench_wait_for 20 reach_web || bench_die "nginx did not come up (see $web/error.log)"
reach_tracker() { bash -c "exec 3<>/dev/tcp/$tracker_ip/9800" 2> /dev/null; }

{
  echo "servermeta size $size"
  echo "servermeta date $(date -u +%Y-%m-%dT%H:%MZ)"
  echo "servermeta cores $(nproc)"
  echo "servermeta load_before $(cut -d' ' -f1-3 /proc/loadavg | tr ' ' /)"
} >> "$out"

cpu_seconds() {  # user + system seconds of process PID so far
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / t }' "/proc/$1/stat" 2> /dev/null || echo 0
}
rss_kib() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status" 2> /dev/null || echo 0; }
peak_kib() { awk '$1 == "VmHWM:" { print $2 }' "/proc/$1/status" 2> /dev/null || echo 0; }
machine_busy() {  # "busy total" jiffies of all cores since boot
  awk '$1 == "cpu" { idle = $5 + $6; total = 0; for (i = 2; i <= NF; i++) total += $i; print total - idle, total; exit }' /proc/stat
}
seeder_uploaded() { sed -n 's/.*(\([0-9]*\) bytes).*/\1/p' "$1" | tail -n1; }
seeder_peers_max() { sed -n 's/^peers \([0-9]*\) .*/\1/p' "$1" | sort -n | tail -n1; }
nginx_sent() { awk '{ s += $10 } END { printf "%.0f", s }' "$web/access.log"; }

# Runs COMMAND... from the Unix time AT on.
at_instant() {
  local at=$1
  shift
  exec bash -c 'sleep "$(awk -v at="$0" -v now="$(date +%s.%N)" "BEGIN { d = at - now; print (d > 0) ? d : 0 }")"; exec "$@"' \
    "$at" "$@"
}

limit=$(awk -v f="$size" -v n=64 'BEGIN { printf "%d", 120 + n * f / 20e6 }')  # seconds a crowd may take at most

launch() {  # launch KIND INDEX AT: downloader INDEX (KIND aria2, quillfen or http); sets client_pid
  local kind=$1 i=$2 at=$3 dir=$run_dir/l$2
  mkdir -p "$dir/download"
  printf '#!/bin/sh\ndate +%%s.%%N > %q\n' "$dir/done" > "$dir/hook.sh"
  chmod +x "$dir/hook.sh"
  case "$kind" in
    aria2)
      (at_instant "$at" aria2c --dir="$dir/download" --interface="$(leech_ip "$i")" --seed-time=0 \
        --enable-dht=false --enable-dht6=false --bt-enable-lpd=false --enable-peer-exchange=false \
        --on-bt-download-complete="$dir/hook.sh" --summary-interval=0 --console-log-level=warn \
        "$torrent") > "$dir/client.log" 2>&1 &
      ;;
    http)
      (at_instant "$at" aria2c --dir="$dir/download" --interface="$(leech_ip "$i")" --split=1 \
        --max-connection-per-server=1 --on-download-complete="$dir/hook.sh" --summary-interval=0 \
        --console-log-level=warn "http://$web_ip:8080/$name") > "$dir/client.log" 2>&1 &
      ;;
    quillfen)
      (at_instant "$at" "$harness" "$torrent" "$dir/download" --bind "$(leech_ip "$i")" --timeout "$limit" \
        --poll-ms 100) > "$dir/client.log" 2>&1 &
      ;;
  esac
  client_pid=$!
}

completed_at() {  # the Unix time downloader INDEX reported completion, or nothing
  local dir=$run_dir/l$2
  case "$1" in
    quillfen) sed -n 's/^complete_epoch=//p' "$dir/client.log" 2> /dev/null ;;
    *) cat "$dir/done" 2> /dev/null || true ;;
  esac
}

# One crowd of N downloaders of KIND against SERVER (nginx or a seeder's
# NAME=PATH); appends its line to the results.
one_crowd() {  # one_crowd N SERVER KIND RUN
  local n=$1 server=$2 kind=$3 run=$4 label pid seed_log='' tracker_pid=''
  run_dir=$work/run
  rm -rf "$run_dir"
  mkdir -p "$run_dir"
  if [ "$server" = nginx ]; then
    label=nginx pid=$nginx_pid
    : > "$web/access.log"
  else
    label=${server%%=*}
    local tool=${server#*=}
    NETNS='' bench_start_tracker "$tracker_ip" 9800 "$run_dir/tracker" "$publish" "$torrent"
    tracker_pid=${bench_pids[-1]}
    bench_wait_for 20 reach_tracker || bench_die "opentracker did not come up"
    seed_log=$run_dir/seeder.log
    # shellcheck disable=SC2086  # the options are words
    "$tool" seed "$torrent" "$payload_dir" --bind "$seeder_ip" --port 7001 $seed_options > "$seed_log" 2>&1 &
    pid=$!
    bench_pids+=("$pid")
    bench_wait_for 120 grep -qs ' seeding$' "$seed_log" || { tail -n 3 "$seed_log" >&2; bench_die "the seeder did not start seeding"; }
    sleep 2  # its first announce
  fi

  local cpu0 up0=0 busy0 total0 busy1 total1 rss_start start i
  cpu0=$(cpu_seconds "$pid")
  [ -z "$seed_log" ] || up0=$(seeder_uploaded "$seed_log")
  rss_start=$(rss_kib "$pid")
  read -r busy0 total0 < <(machine_busy)
  start=$(awk -v now="$(bench_now)" 'BEGIN { printf "%.3f", now + 3 }')
  local pids=()
  for ((i = 1; i <= n; i++)); do
    launch "$kind" "$i" "$start"
    pids+=("$client_pid")
    bench_pids+=("$client_pid")
  done

  # Until every downloader has ended (they leave at completion) or the limit;
  # the server's resident size every half second.
  local end=$((EPOCHSECONDS + limit)) alive samples=$run_dir/rss
  : > "$samples"
  while [ "$EPOCHSECONDS" -lt "$end" ] && [ "$EPOCHSECONDS" -lt "$deadline" ]; do
    alive=0
    for i in "${pids[@]}"; do kill -0 "$i" 2> /dev/null && alive=$((alive + 1)); done
    echo "$(bench_now) $(rss_kib "$pid")" >> "$samples"
    [ "$alive" -gt 0 ] || break
    sleep 0.5
  done
  local cpu1 rss_end peak
  cpu1=$(cpu_seconds "$pid")
  read -r busy1 total1 < <(machine_busy)
  rss_end=$(rss_kib "$pid")
  peak=$(peak_kib "$pid")
  for i in "${pids[@]}"; do bench_stop "$i" 15; done

  local done_count=0 finish=0 t
  for ((i = 1; i <= n; i++)); do
    t=$(completed_at "$kind" "$i")
    [ -n "$t" ] && cmp -s "$run_dir/l$i/download/$name" "$payload" || continue
    done_count=$((done_count + 1))
    awk -v a="$t" -v b="$finish" 'BEGIN { exit !(a > b) }' && finish=$t
  done
  local seconds=fail
  [ "$done_count" = "$n" ] && seconds=$(bench_elapsed "$start" "$finish")
  local rss_mid
  rss_mid=$(awk -v m="$(awk -v a="$start" -v b="$(bench_now)" 'BEGIN { printf "%.3f", (a + b) / 2 }')" \
    '{ d = $1 - m; if (d < 0) d = -d; if (NR == 1 || d < best) { best = d; r = $2 } } END { print r + 0 }' "$samples")
  local sent peers_max=-
  if [ "$server" = nginx ]; then
    sent=$(nginx_sent)
  else
    sleep 1.2  # the seeder's last status line
    sent=$(awk -v a="$up0" -v b="$(seeder_uploaded "$seed_log")" 'BEGIN { printf "%.0f", b - a }')
    peers_max=$(seeder_peers_max "$seed_log")
    bench_stop "$pid" 15
    bench_stop "$tracker_pid" 5
  fi
  local cpu busy
  cpu=$(awk -v a="$cpu0" -v b="$cpu1" 'BEGIN { printf "%.2f", b - a }')
  busy=$(awk -v b="$((busy1 - busy0))" -v t="$((total1 - total0))" 'BEGIN { printf "%.0f", t ? 100 * b / t : 0 }')
  if [ "$seconds" = fail ]; then
    mkdir -p "$work/failed"
    cp "$run_dir/l1/client.log" "$work/failed/$label-$kind-$n-$EPOCHSECONDS.log" 2> /dev/null || true
    [ -z "$seed_log" ] || cp "$seed_log" "$work/failed/$label-$kind-$n-$EPOCHSECONDS-seeder.log"
  fi
  echo "server $n $label $kind $run $seconds $sent $cpu $rss_start $rss_mid $rss_end $peak $peers_max $done_count $busy" >> "$out"
  bench_log "$n $kind from $label, run $run: $seconds s, sent $sent bytes, CPU $cpu s" \
    "($(awk -v c="$cpu" -v b="$sent" 'BEGIN { printf "%.2f", (b > 0) ? c / (b / 1073741824) : 0 }') s/GiB)," \
    "RSS start/mid/end $rss_start/$rss_mid/$rss_end KiB (peak $peak), peers at most $peers_max, $done_count done, machine $busy% busy"
  rm -rf "$run_dir"
}

read -r -a seeder_list <<< "$seeders"
read -r -a client_list <<< "$clients"
for n in $downloaders; do
  [ "$n" -ge 1 ] && [ "$n" -le 250 ] || bench_die "--downloaders wants 1 to 250 each"
  for ((run = 1; run <= runs; run++)); do
    # nginx and the seeders take turns going first from run to run.
    servers=(nginx "${seeder_list[@]}")
    for ((k = 0; k < ${#servers[@]}; k++)); do
      if [ "$(date +%s)" -ge "$deadline" ]; then
        bench_log "server: time budget used up; stopping before run $run of $n"
        break 3
      fi
      server=${servers[$(((k + run - 1) % ${#servers[@]}))]}
      if [ "$server" = nginx ]; then
        one_crowd "$n" nginx http "$run"
      else
        for client in "${client_list[@]}"; do one_crowd "$n" "$server" "$client" "$run"; done
      fi
    done
  done
done
echo "servermeta load_after $(cut -d' ' -f1-3 /proc/loadavg | tr ' ' /)" >> "$out"
