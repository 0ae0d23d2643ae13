# Shared by the end-to-end scripts; sourced, not run. The sourcing script sets
# 'name' (for logs and screenshots) and 'case', then calls
# e2e_enter_namespace "$0" "$@" and e2e_setup.
#
# It gives each run its own network namespace (loopback only), work folder,
# sample payload copy, tracker, virtual display with a window manager and a
# user profile whose download folder is stored already, and cleans all of it
# up on exit.

src=${QUILLFEN_SOURCE_DIR:?}
build=${QUILLFEN_BUILD_DIR:?}

# Re-runs the calling script inside a fresh network namespace with lo up.
e2e_enter_namespace() {  # "$0" "$@"
  if [ "${E2E_IN_OWN_NETNS:-}" != 1 ]; then
    export E2E_IN_OWN_NETNS=1
    local flags=(-n)
    unshare -n true 2>/dev/null || flags=(-r -n)
    exec unshare "${flags[@]}" -- bash -c 'ip link set lo up && exec "$0" "$@"' "$@"
  fi
}

log() { printf '[%s %s %s] %s\n' "$name" "$case" "$(date +%T)" "$*"; }
fail() {
  log "FAIL: $*"
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "$build/$name-$case-failure.png" 2>/dev/null &&
      log "screen at the failure: $build/$name-$case-failure.png"
  fi
  dump_logs
  exit 1
}
dump_logs() {
  for f in "$work"/logs/*.log; do
    [ -s "$f" ] || continue
    echo "----- $(basename "$f") (last lines)"
    tail -n 15 "$f"
  done
}
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
# Waits until a command succeeds, up to N seconds.
wait_for() {
  local seconds=$1; shift
  for ((t = 0; t < seconds * 5; t++)); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}

installer=Brantoria_CN_20091125.exe
torrent="$src/res/sample/$installer.torrent"
digest=$(cat "$src/res/sample/payload.md5")
publish="$build/tools/quillfen-publish"
title='《Lumatrel》客户端下载器'

# The run's own folders, removed with everything it started on exit.
e2e_setup() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-$name.XXXXXX")
  pids=()
  trap cleanup EXIT
  mkdir -p "$work"/{logs,seed,download,tracker,config/Orvanel,run,tmp}
  chmod 700 "$work/run"
}

# The sample payload, made once per build and shared by all runs.
e2e_sample_payload() {
  local cache="$build/e2e-payload"
  mkdir -p "$cache"
  (
    flock 9
    if ! cmp -s "$cache/$installer.torrent" "$torrent"; then
      "$publish" sample --out "$cache" >/dev/null
    fi
  ) 9>"$cache.lock"
  cmp -s "$cache/$installer.torrent" "$torrent" || fail "the sample payload does not match res/sample"
  cp "$cache/$installer" "$work/seed/"
}

e2e_start_tracker() {
  log "tracker on 127.0.0.1:9800"
  "$publish" info-hash "$torrent" > "$work/tracker/whitelist"
  # opentracker refuses to keep root: as root it drops to nobody after its chroot.
  local tracker_user=()
  [ "$(id -u)" -ne 0 ] || tracker_user=(-u nobody)
  opentracker -i 127.0.0.1 -p 9800 -P 9800 -d "$work/tracker" -w whitelist "${tracker_user[@]}" \
    > "$work/logs/tracker.log" 2>&1 &
  pids+=($!)
}

# Waits until the tracker knows a seed, so quillfen's first announce already
# brings the seed's address (the tracker's interval is half an hour).
e2e_wait_for_seed() {
  local escaped
  escaped=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(bytes.fromhex(sys.argv[1])))' \
    "$(cat "$work/tracker/whitelist")")
  seed_known() { curl -s "http://127.0.0.1:9800/scrape?info_hash=$escaped" | grep -q 'completei[1-9]'; }
  wait_for 120 seed_known || fail "the seed never registered with the tracker"
}

e2e_start_display() {
  log "virtual display and window manager"
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/logs/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox > "$work/logs/openbox.log" 2>&1 &
  pids+=($!)
  # Activating windows and Alt+F4 need the window manager to be up: it
  # announces itself on the root window once it manages the screen.
  wait_for 20 window_manager_ready || fail "the window manager did not start"
}

window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A user who stored the download folder before, so no folder is asked for.
e2e_prepare_profile() {
  printf '[%s]\nDownloadDir=%s\n' "$digest" "$work/download" > "$work/config/Orvanel/quillfen.conf"
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
  export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
}

# Starts quillfen and waits for its main window; sets app_pid.
e2e_start_quillfen() {
  "$build/quillfen" >> "$work/logs/quillfen.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  wait_for 60 xdotool search --name "^$title\$" >/dev/null || fail "the main window did not appear"
}

# The main window as it is now: adding the news view to the shown window
# may give it a new native window, so its id is looked up at each use.
# Between the old window and the new one there may be none for a moment:
# nothing is printed then (under pipefail a failed search would otherwise
# end the caller's script without a word).
main_window() { xdotool search --name "^$title\$" 2>/dev/null | tail -n1 || true; }
has_main_window() { [ -n "$(main_window)" ]; }

payload_complete() { cmp -s "$work/download/$installer" "$work/seed/$installer"; }

# The newest message box (the application name is its caption) that was not
# answered yet; an answered box may linger unmapped for a moment. Only a
# shown dialog counts: Qt gives every untitled window the application's name
# (the web engine makes such windows of its own while the news loads).
answered=none
question() {
  local id found=''
  for id in $(xdotool search --onlyvisible --name '^quillfen$' 2>/dev/null); do
    [ "$id" = "$answered" ] && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && found=$id
  done
  echo "$found"
}
has_question() { test -n "$(question)"; }
answer() {  # key
  local box
  box=$(question)
  xdotool windowactivate --sync "$box" key --clearmodifiers "$1"
  answered=$box
}

# Alt+F4, OK on the confirmation; quillfen must exit with status 0 and have
# stored the download folder.
e2e_close_confirmed() {
  log "closing the window with a confirmation"
  xdotool windowactivate --sync "$(main_window)" key --clearmodifiers alt+F4
  wait_for 20 has_question || fail "no closing confirmation"
  answer Return
  wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "quillfen did not exit after a confirmed close"
  wait "$app_pid" || fail "quillfen exited with status $?"
  grep -qx "DownloadDir=$work/download" "$work/config/Orvanel/quillfen.conf" || fail "the download folder was not stored"
}
