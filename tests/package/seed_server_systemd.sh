#!/usr/bin/env bash
# The seed-server package under a live systemd: a minimal Debian 12 root boots
# with systemd under systemd-nspawn, the package is installed there with apt,
# and the operator's steps (the fenced block of docs/seed-server.md, run as
# written) bring up quillfen-seed@launch. Then: the instance seeds, runs as a
# user of its own, owns its state folder, is scraped by a real Prometheus,
# ends on `systemctl stop` by itself (within the unit's stop timeout) and
# comes back on `restart`; a configuration naming a missing torrent and a
# missing NAME.conf end in `failed` instead of restarting forever.
#
# Offline: scripts/package-root.sh (which scripts/test.sh runs first) made the
# root and, over it, a layer with systemd installed and the package's
# dependencies downloaded. The root and the layer stay untouched: the
# container runs on a throw-away layer over them. The container shares the
# test's network namespace (loopback only); the documentation addresses of the
# operator's steps (192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24) become
# loopback addresses (192.0.2.5 -> 127.0.2.5, 198.51.100.10 -> 127.51.100.10,
# 203.0.113.7 -> 127.0.113.7), so that nothing leaves it.
#
# Skipped (77), saying why, where the machine cannot boot a container: not
# root, no systemd-nspawn, no cgroup hierarchy for systemd, no overlay mounts,
# or a container whose systemd does not come up (what it printed is shown).
# Nothing of the project runs before that point, so a skip never hides a fault
# of the package.
set -euo pipefail
export LC_ALL=C.UTF-8
build=${QUILLFEN_BUILD_DIR:?}
source_dir=${QUILLFEN_SOURCE_DIR:?}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillfen
root=$cache/debian12-root
layer=$cache/systemd-test-layer
log() { printf '[seed-systemd %s] %s\n' "$(date +%T)" "$*"; }
fail() { log "FAIL: $*"; exit 1; }
skip() { log "SKIP: $*"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

if [ -z "${SEED_SYSTEMD_WORK:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root (systemd-nspawn, mounts, cgroups)"
  command -v systemd-nspawn > /dev/null || skip "no systemd-nspawn (Debian's systemd-container)"
  [ -f "$root/.quillfen-debian-root" ] && [ -x "$layer/usr/lib/systemd/systemd" ] ||
    skip "no Debian root in $root with systemd in $layer: run scripts/package-root.sh $build (scripts/test.sh does)"
  # Mount and PID namespaces of the test's own: the container, Prometheus and
  # the mounts end with it; only then is its folder removed.
  SEED_SYSTEMD_WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-seed-systemd.XXXXXX")
  export SEED_SYSTEMD_WORK
  trap 'rm -rf "$SEED_SYSTEMD_WORK"' EXIT
  status=0
  unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- "$0" "$@" || status=$?
  exit $status
fi

work=$SEED_SYSTEMD_WORK
target=$work/root
unit=quillfen-seed@launch.service

# The container's systemd gets a cgroup subtree of its own, below the one this
# test runs in, in each hierarchy systemd uses: the unified one (cgroup v2,
# alone or beside v1) and v1's name=systemd. It is removed at the end.
cgroup_dirs=()
cgroup_of() {  # CONTROLLERS: this test's cgroup in that hierarchy ('' for the unified one)
  awk -F: -v want="$1" '$2 == want { print $3 }' /proc/self/cgroup
}
own_cgroup() {
  local mount=$1 current=$2 dir
  dir=$mount${current%/}/quillfen-seed-systemd-$$
  mkdir "$dir" 2> /dev/null || skip "cannot make a cgroup for the container in $mount (read-only or not delegated)"
  echo $$ > "$dir/cgroup.procs" || skip "cannot move the test into its cgroup $dir"
  cgroup_dirs+=("$dir")
}
release_cgroups() {
  local dir
  for dir in "${cgroup_dirs[@]}"; do
    echo $$ > "$(dirname "$dir")/cgroup.procs" 2> /dev/null || true
    find "$dir" -depth -type d -exec rmdir {} + 2> /dev/null || true
  done
}
trap release_cgroups EXIT
if [ "$(stat -fc %T /sys/fs/cgroup)" = cgroup2fs ]; then
  own_cgroup /sys/fs/cgroup "$(cgroup_of '')"
else
  [ -d /sys/fs/cgroup/systemd ] || skip "no cgroup hierarchy for systemd (neither cgroup v2 nor v1's name=systemd)"
  own_cgroup /sys/fs/cgroup/systemd "$(cgroup_of name=systemd)"
  if [ "$(stat -fc %T /sys/fs/cgroup/unified 2> /dev/null)" = cgroup2fs ]; then
    own_cgroup /sys/fs/cgroup/unified "$(cgroup_of '')"
  fi
fi

mkdir -p "$work"/{upper,layer-work} "$target"
mount -t overlay overlay -o "lowerdir=$layer:$root,upperdir=$work/upper,workdir=$work/layer-work" "$target" ||
  skip "cannot mount an overlay over the root"

log "building the seed-server package"
(cd "$build" && cpack -G DEB -D CPACK_COMPONENTS_ALL=seed-server -B "$work/cpack" > "$work/cpack.log" 2>&1) ||
  { tail -n 20 "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/cpack/quillfen-seed-server_*.deb)

# The operator's steps: the fenced block of docs/seed-server.md that enables
# the unit, run as written.
notes=$source_dir/docs/seed-server.md
steps=$work/operator-steps.sh
[ -f "$notes" ] || fail "no operator notes: $notes"
awk '/^```/ { if (inside) { if (block ~ /systemctl enable/) { printf "%s", block; exit } inside = 0; block = "" }
              else inside = 1; next }
     inside { block = block $0 "\n" }' "$notes" > "$steps"
grep -q 'systemctl enable' "$steps" || fail "no operator steps with 'systemctl enable' in $notes"
sed -i -E 's/\b192\.0\.2\.([0-9]+)\b/127.0.2.\1/g; s/\b198\.51\.100\.([0-9]+)\b/127.51.100.\1/g;
           s/\b203\.0\.113\.([0-9]+)\b/127.0.113.\1/g' "$steps"
log "operator steps from ${notes#"$source_dir"/}:"
sed 's/^/    /' "$steps"

log "booting the root under systemd-nspawn"
nspawn_args=(-q -b -D "$target" --register=no --keep-unit --link-journal=no --resolv-conf=off
  --timezone=off --console=read-only --machine=quillfen-seed)
systemd-nspawn "${nspawn_args[@]}" > "$work/console.log" 2>&1 &
nspawn_pid=$!
finish() {
  kill -TERM "$nspawn_pid" 2> /dev/null && wait "$nspawn_pid" 2> /dev/null || true
  [ -z "${prometheus_pid:-}" ] || kill "$prometheus_pid" 2> /dev/null || true
  umount -R "$target" 2> /dev/null || true
  release_cgroups
}
trap finish EXIT
init_pid=
init_or_ended() {
  local child
  for child in $(cat /proc/"$nspawn_pid"/task/*/children 2> /dev/null); do
    [ "$(cat /proc/"$child"/comm 2> /dev/null)" = systemd ] && init_pid=$child
  done
  [ -n "$init_pid" ] || ! kill -0 "$nspawn_pid" 2> /dev/null
}
wait_for 60 init_or_ended || { tail -n 20 "$work/console.log"; skip "no systemd started in the container within 60 s (above)"; }
[ -n "$init_pid" ] || { tail -n 20 "$work/console.log"; skip "systemd-nspawn ended at start (above)"; }

# A command inside the container, as root in its namespaces and root folder;
# ended after 180 s (systemctl waits for a job; a hung one would wait for
# ctest's end).
inside() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb SYSTEMD_PAGER= \
    timeout 180 nsenter --target "$init_pid" --mount --uts --ipc --pid --root --wd -- "$@"
}
# systemctl talks to it through its private socket once it is there.
private_socket() { inside test -S /run/systemd/private 2> /dev/null; }
wait_for 60 private_socket || log "no /run/systemd/private in the container after 60 s"
booted=$(inside timeout 60 systemctl is-system-running --wait 2> "$work/booted.log" || true)
case $booted in
  running | degraded) log "the container's systemd is up ($booted)" ;;
  *) tail -n 20 "$work/console.log" "$work/booted.log"; skip "the container's systemd did not come up: '$booted' (above)" ;;
esac

# A real Prometheus on this side of the shared network scrapes the instance at
# the metrics address of the operator's configuration; it starts now, so that
# it is up by the time the instance is.
metrics=$(sed -n 's/.*--metrics[ =]\([0-9.]*:[0-9]*\).*/\1/p' "$steps" | head -n1)
[ -n "$metrics" ] || fail "the operator's configuration serves no metrics"
prom_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/prometheus.yml" << EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: quillfen-seed
    static_configs:
      - targets: ['$metrics']
EOF
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/prometheus-data" \
  --web.listen-address="127.0.0.1:$prom_port" --log.level=warn > "$work/prometheus.log" 2>&1 &
prometheus_pid=$!

log "apt-get install $(basename "$deb") (offline)"
cp "$deb" "$target/root/"
inside bash -c "cd /root && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-unsafe-io ./$(basename "$deb")" \
  > "$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; fail "apt-get install"; }

log "a small payload and its torrent, made by the installed quillfen-publish"
inside bash -euc 'cd /root && head -c 3000000 /dev/urandom > Brantoria_CN_20091125.exe &&
  quillfen-publish make-torrent Brantoria_CN_20091125.exe --tracker http://127.0.0.1:9/announce --out payload.torrent' \
  > "$work/make-torrent.log" 2>&1 || { cat "$work/make-torrent.log"; fail "make-torrent"; }

log "running the operator's steps"
# As an operator types them in a root shell, stopping at the first error; a
# command that never ends (journalctl -f) must not hold the test: a minute.
cp "$steps" "$target/root/operator-steps.sh"
inside bash -c "cd /root && timeout 60 bash -e operator-steps.sh" < /dev/null > "$work/steps.log" 2>&1 ||
  { cat "$work/steps.log"; fail "the operator's steps failed"; }

show() { inside systemctl show -P "$1" "${2:-$unit}"; }
journal() { inside journalctl -q --no-pager -o cat -u "${1:-$unit}"; }
# Status lines end in the state's word: "seeding" once the payload is checked.
seeding_lines() { journal | grep -cE '[[:space:]]seeding$' || true; }

seeding() { [ "$(seeding_lines)" -gt 0 ]; }
wait_for 120 seeding || { journal | tail -n 20; fail "$unit did not reach \"seeding\" in the journal within 120 s"; }
[ "$(show ActiveState)" = active ] || fail "$unit is $(show ActiveState) after the steps"
[ "$(show UnitFileState)" = enabled ] || fail "$unit is not enabled"
log "$unit seeds: $(journal | grep -E '[[:space:]]seeding$' | tail -n1)"

# A dynamic user: a uid of systemd's dynamic range that no account holds, and
# the state folder (the payload with it) handed over to it.
main_pid=$(show MainPID)
uid=$(inside awk '$1 == "Uid:" { print $2 }' "/proc/$main_pid/status")
[ "$uid" -ge 61184 ] && [ "$uid" -le 65519 ] || fail "the service runs as uid $uid, not as a dynamic user"
for path in /var/lib/quillfen-seed/launch /var/lib/quillfen-seed/launch/Brantoria_CN_20091125.exe; do
  owner=$(inside stat -L -c %u "$path") || fail "no $path"
  [ "$owner" = "$uid" ] || fail "$path belongs to uid $owner, not to the service's user $uid"
done
log "runs as dynamic uid $uid, which owns /var/lib/quillfen-seed/launch"

# Prometheus scrapes the instance.
query() {
  curl -sf --max-time 10 --get --data-urlencode "query=$1" "http://127.0.0.1:$prom_port/api/v1/query" |
    python3 -c 'import json, sys; r = json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "")'
}
scraped() {
  [ "$(query 'up{job="quillfen-seed"} * on(instance) group_left count by (instance) (quillfen_seed_uploaded_bytes_total)' 2> /dev/null)" = 1 ]
}
wait_for 90 scraped || { tail -n 5 "$work/prometheus.log"; fail "Prometheus did not scrape the seed server's metrics on $metrics within 90 s"; }
log "Prometheus scrapes $metrics"

log "systemctl restart"
seeding_before=$(seeding_lines)
inside systemctl restart "$unit" || fail "systemctl restart"
new_pid=$(show MainPID)
[ "$new_pid" != "$main_pid" ] && [ "$new_pid" != 0 ] || fail "restart left MainPID at $new_pid (was $main_pid)"
seeding_again() { [ "$(seeding_lines)" -gt "$seeding_before" ]; }
wait_for 120 seeding_again || fail "no \"seeding\" in the journal within 120 s of the restart"
[ "$(show ActiveState)" = active ] || fail "$unit is $(show ActiveState) after the restart"

# Stopping: SIGTERM ends the seeder by itself, before the unit's own stop
# timeout (TimeoutStopSec=15) would have systemd kill it: systemd says
# whether it did. (The time it took is printed, not judged: on a busy machine
# with two cores it varies.)
started=$(date +%s%N)
inside systemctl stop "$unit" || fail "systemctl stop"
stopped_ms=$((($(date +%s%N) - started) / 1000000))
result=$(show Result)
[ "$result" = success ] || fail "systemctl stop: result '$result' (not ended by SIGTERM within the unit's stop timeout?), after $stopped_ms ms"
[ "$(show ActiveState)" = inactive ] || fail "$unit is $(show ActiveState) after the stop"
log "systemctl stop ended it in $stopped_ms ms"

# Configuration errors end in `failed`, at once or after the start limit,
# never in an endless loop of restarts; the journal names the file to check,
# and for a missing NAME.conf `systemctl status` too.
cat > "$target/etc/quillfen/seed/broken.conf" << 'EOF'
QUILLFEN_SEED_TORRENT=/etc/quillfen/seed/no-such.torrent
QUILLFEN_SEED_OPTIONS=--bind 127.0.0.1 --port 9881
EOF
missing_conf=quillfen-seed@no-such-conf.service
cases=("quillfen-seed@broken.service /etc/quillfen/seed/no-such.torrent"
  "$missing_conf /etc/quillfen/seed/no-such-conf.conf")
for case in "${cases[@]}"; do
  inside systemctl start "${case%% *}" > /dev/null 2>&1 || true
done
deadline=$((SECONDS + 90))
for case in "${cases[@]}"; do
  read -r name path <<< "$case"
  while [ "$(show ActiveState "$name")" != failed ] && [ $SECONDS -lt $deadline ]; do sleep 0.3; done
  state=$(show ActiveState "$name")/$(show SubState "$name")
  restarts=$(show NRestarts "$name")
  [ "$state" = failed/failed ] ||
    fail "$name is $state after $restarts restarts, not failed: a configuration error must not restart forever"
  # (captured first: systemctl status exits 3 for a failed unit.)
  journal_text=$(journal "$name")
  grep -qF "$path" <<< "$journal_text" || { tail -n 5 <<< "$journal_text"; fail "the journal of $name does not name $path"; }
  if [ "$name" = "$missing_conf" ]; then
    status_text=$(inside systemctl status --no-pager --full "$name" 2>&1 || true)
    grep -qF "$path" <<< "$status_text" || { echo "$status_text"; fail "systemctl status $name does not name $path"; }
  fi
  log "$name: failed after $restarts restarts, naming $path"
done
log "PASS"
