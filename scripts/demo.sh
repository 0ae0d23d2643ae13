#!/usr/bin/env bash
# The Quillfen demo: downloads the sample payload from a swarm on this machine.
#
# Builds the sample profile, makes the sample payload if absent, starts a
# tracker on 127.0.0.1:9800, a seeder on 127.0.0.2 and the news page on
# 127.0.0.1:9880, then runs quillfen with a fresh user profile (so it asks for
# a download folder, as on a first run). Everything it started is stopped when
# quillfen exits. Nothing leaves this machine.
#
# Environment:
#   QUILLFEN_DEMO_DOWNLOAD_DIR  store this folder first, so no folder is asked for
#   QUILLFEN_DEMO_DATA          where the payload, logs and profile go (default: demo-data/)
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
say() { printf 'demo: %s\n' "$*"; }
die() { printf 'demo: %s\n' "$*" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  die "no display. Run it on a desktop, or under a virtual one: xvfb-run -a -s '-screen 0 1024x768x24' $0"
fi

say "installing what is missing (Debian packages)"
"$root/scripts/install-deps.sh"

build="$root/build"
say "building the sample profile in $build"
cmake -S "$root" -B "$build" -G Ninja -DQUILLFEN_PROFILE=sample >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillfen quillfen-publish

data=${QUILLFEN_DEMO_DATA:-$root/demo-data}
mkdir -p "$data/seed" "$data/tracker" "$data/logs"
publish="$build/tools/quillfen-publish"
installer=Brantoria_CN_20091125.exe
torrent="$root/res/sample/$installer.torrent"
if ! cmp -s "$data/seed/$installer.torrent" "$torrent"; then
  say "making the sample payload in $data/seed"
  "$publish" sample --out "$data/seed" >/dev/null
  cmp -s "$data/seed/$installer.torrent" "$torrent" ||
    die "the sample payload made here does not match res/sample (a different size?)"
fi

port_taken() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
for endpoint in 127.0.0.1:9800 127.0.0.1:9880; do
  port_taken "${endpoint%:*}" "${endpoint#*:}" &&
    die "port ${endpoint#*:} on ${endpoint%:*} is taken; stop whatever listens there (ss -ltnp) and try again"
done

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  say "stopped the tracker, the seeder and the news page"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "starting opentracker on 127.0.0.1:9800 (HTTP and UDP)"
"$publish" info-hash "$torrent" > "$data/tracker/whitelist"
# opentracker refuses to keep root: as root it drops to nobody after its chroot.
tracker_user=()
[ "$(id -u)" -ne 0 ] || tracker_user=(-u nobody)
opentracker -i 127.0.0.1 -p 9800 -P 9800 -d "$data/tracker" -w whitelist "${tracker_user[@]}" \
  > "$data/logs/tracker.log" 2>&1 &
pids+=($!)

say "starting the seeder on 127.0.0.2"
"$publish" seed "$torrent" "$data/seed" --bind 127.0.0.2 > "$data/logs/seeder.log" 2>&1 &
pids+=($!)

say "serving the news page on http://127.0.0.1:9880/dlpatch/dlpatch.html"
python3 -m http.server 9880 --bind 127.0.0.1 --directory "$root/demo/www" > "$data/logs/news.log" 2>&1 &
pids+=($!)
sleep 1
for pid in "${pids[@]}"; do
  kill -0 "$pid" 2>/dev/null || die "a helper did not start; see $data/logs"
done

# A fresh user profile, so the program starts as on a first run.
profile=$(mktemp -d "$data/profile.XXXXXX")
export XDG_CONFIG_HOME="$profile/config"
if [ -n "${QUILLFEN_DEMO_DOWNLOAD_DIR:-}" ]; then
  mkdir -p "$XDG_CONFIG_HOME/Orvanel" "$QUILLFEN_DEMO_DOWNLOAD_DIR"
  digest=$(cat "$root/res/sample/payload.md5")
  printf '[%s]\nDownloadDir=%s\n' "$digest" "$QUILLFEN_DEMO_DOWNLOAD_DIR" > "$XDG_CONFIG_HOME/Orvanel/quillfen.conf"
fi
# The web engine's sandbox cannot run as root.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

say "starting quillfen; choose a download folder when asked, close the window to end the demo"
"$build/quillfen" "$@" || say "quillfen ended with status $?"
