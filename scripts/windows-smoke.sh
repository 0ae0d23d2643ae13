#!/usr/bin/env bash
# Runs the Windows program under Wine against the demo swarm and waits for the
# install question after its download and check.
#
#   scripts/windows-smoke.sh [--build DIR] [--linux-build DIR] [--shot FILE]
#
# DIR (default build-windows) holds quillfen.exe (scripts/build-windows.sh);
# the Linux build (default build) holds tools/quillfen-publish, which makes
# the sample payload and seeds it. Inside a network namespace of its own
# (loopback only): opentracker on 127.0.0.1:9800, the seeder on 127.0.0.2,
# the demo's news page on 127.0.0.1:9880, a virtual display with openbox, a
# fresh Wine prefix that reports Windows 10 and has the download folder
# stored. Passes when the payload arrived whole and the program asks
# "文件下载完毕并已校验成功，您现在需要开始安装吗？"; FILE (default
# DIR/windows-smoke.png) is the screen at that moment, and FILE's name with
# -news before .png the screen once the news page was fetched. Every wait is
# bounded; everything it started is stopped and its folder removed.
set -euo pipefail
export LC_ALL=C.UTF-8
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win_build=build-windows linux_build=build shot=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) win_build=${2:?}; shift 2 ;;
    --linux-build) linux_build=${2:?}; shift 2 ;;
    --shot) shot=${2:?}; shift 2 ;;
    *) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
win_build=$(cd "$win_build" && pwd) linux_build=$(cd "$linux_build" && pwd)
shot=${shot:-$win_build/windows-smoke.png}
exe=$win_build/quillfen.exe publish=$linux_build/tools/quillfen-publish
[ -f "$exe" ] || { echo "windows-smoke: no $exe (scripts/build-windows.sh)" >&2; exit 2; }
[ -x "$publish" ] || { echo "windows-smoke: no $publish (the Linux build)" >&2; exit 2; }

if [ "${QUILLFEN_IN_NETNS:-}" != 1 ]; then
  exec "$top/scripts/in-netns.sh" "$0" --build "$win_build" --linux-build "$linux_build" --shot "$shot"
fi

log() { printf '[windows-smoke %s] %s\n' "$(date +%T)" "$*"; }
installer=Brantoria_CN_20091125.exe
torrent=$top/res/sample/$installer.torrent
digest=$(cat "$top/res/sample/payload.md5")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-windows-smoke.XXXXXX")
mkdir -p "$work"/{logs,seed,download,tracker}
pids=()
cleanup() {
  exec 2>/dev/null  # no word about the program that wineserver -k ends
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k || true; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  log "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && import -window root "$shot" 2>/dev/null && log "the screen: $shot"
  for f in "$work"/logs/*.log; do
    [ -s "$f" ] && { echo "----- $(basename "$f")"; tail -n 15 "$f"; }
  done
  exit 1
}
wait_for() {  # seconds command...
  local seconds=$1; shift
  for ((t = 0; t < seconds * 5; t++)); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}

log "sample payload, tracker and seeder"
"$publish" sample --out "$work/seed" >/dev/null
cmp -s "$work/seed/$installer.torrent" "$torrent" || fail "the sample payload does not match res/sample"
"$publish" info-hash "$torrent" > "$work/tracker/whitelist"
tracker_user=()
[ "$(id -u)" -ne 0 ] || tracker_user=(-u nobody)
opentracker -i 127.0.0.1 -p 9800 -P 9800 -d "$work/tracker" -w whitelist "${tracker_user[@]}" \
  > "$work/logs/tracker.log" 2>&1 &
pids+=($!)
"$publish" seed "$torrent" "$work/seed" --bind 127.0.0.2 > "$work/logs/seeder.log" 2>&1 &
pids+=($!)
hash=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(bytes.fromhex(sys.argv[1])))' \
  "$(cat "$work/tracker/whitelist")")
seed_known() { curl -s "http://127.0.0.1:9800/scrape?info_hash=$hash" | grep -q 'completei[1-9]'; }
wait_for 120 seed_known || fail "the seed never registered with the tracker"
# The news page, as scripts/demo.sh serves it.
python3 -m http.server 9880 --bind 127.0.0.1 --directory "$top/demo/www" > "$work/logs/news.log" 2>&1 &
pids+=($!)

log "virtual display and window manager"
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/logs/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
openbox > "$work/logs/openbox.log" 2>&1 &
pids+=($!)
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 20 window_manager_ready || fail "the window manager did not start"

log "Wine prefix (Windows 10)"
# Wine's own server, started in this namespace; no Mono or Gecko installers.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
mkdir -p "$WINEPREFIX"
wineserver -p
timeout 180 wine cmd /c exit > "$work/logs/wineboot.log" 2>&1 || fail "the Wine prefix was not made"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
timeout 60 wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1 || fail "Wine's version was not set"
# The stored download folder, as the program keeps it (HKCU\Software\<key>\<program>\<digest>).
timeout 60 wine reg add "HKCU\\Software\\Orvanel\\quillfen\\$digest" /v DownloadDir /d "$(winpath "$work/download")" /f \
  >/dev/null 2>&1 || fail "the download folder was not stored"

log "quillfen.exe"
started=$SECONDS
wine "$exe" > "$work/logs/quillfen.log" 2>&1 &
pids+=($!)
main_window_shown() { xdotool search --name '^《Lumatrel》客户端下载器$' >/dev/null; }
wait_for 90 main_window_shown || fail "the main window did not appear"
log "main window after $((SECONDS - started)) s"
news_fetched() { grep -q 'GET /dlpatch/dlpatch.html HTTP/1.1" 200' "$work/logs/news.log"; }
if wait_for 60 news_fetched; then
  sleep 1  # the page's first frame
  import -window root "${shot%.png}-news.png"
  log "news page fetched after $((SECONDS - started)) s; the screen: ${shot%.png}-news.png"
else
  log "the news page was never fetched (a build without a news view?)"
fi
payload_complete() { cmp -s "$work/download/$installer" "$work/seed/$installer"; }
wait_for 300 payload_complete || fail "the payload did not arrive"
log "payload complete after $((SECONDS - started)) s"
# The question is a message box captioned with the program's name.
question_shown() { xdotool search --onlyvisible --name '^quillfen$' >/dev/null; }
wait_for 120 question_shown || fail "no install question after the download"
sleep 1  # its first frame
import -window root "$shot"
program_log=$(find "$WINEPREFIX/drive_c/users" -name quillfen.log -print -quit)
if [ -n "$program_log" ]; then
  echo "----- the program's log"
  tail -n 20 "$program_log"
fi
log "PASS: the install question after $((SECONDS - started)) s; the screen: $shot"
