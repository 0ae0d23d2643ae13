# Shared by the end-to-end scripts; sourced, not run. The sourcing script sets
# 'name' (for logs and screenshots) and 'case', then calls
# e2e_enter_namespace "$0" "$@" and e2e_setup.
#
# It gives each run its own network namespace (loopback only), X socket and
# keymap folders, work folder, sample payload copy, tracker, virtual display
# with a window manager and a user profile whose download folder is stored
# already, and cleans all of it up on exit. Every wait is bounded by the
# clock and says what it waited for (tests/support/wait_for.sh).

src=${QUILLFEN_SOURCE_DIR:?}
build=${QUILLFEN_BUILD_DIR:?}

# Re-runs the calling script inside a fresh network namespace with lo up and
# a mount namespace with X's socket and keymap folders of its own. Xvfb picks
# its display number by the sockets it can bind, and in a network namespace
# of its own every number is free: runs side by side all get :0. Their fixed
# names (/tmp/.X11-unix/X0, the compiled keymap /var/lib/xkb/server-0.xkm)
# would then be shared, and one server would fail on the other's keymap
# ("XKB: Failed to compile keymap") or remove the other's socket on exit.
e2e_enter_namespace() {  # "$0" "$@"
  if [ "${E2E_IN_OWN_NETNS:-}" != 1 ]; then
    export E2E_IN_OWN_NETNS=1
    local flags=(-n -m --propagation private)
    unshare -n -m true 2>/dev/null || flags=(-r "${flags[@]}")
    exec unshare "${flags[@]}" -- bash -c '
      set -e
      ip link set lo up
      mkdir -p -m 1777 /tmp/.X11-unix
      mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
      [ ! -d /var/lib/xkb ] || mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb
      exec "$0" "$@"' "$@"
  fi
}

log() { printf '[%s %s %s] %s\n' "$name" "$case" "$(date +%T)" "$*"; }
fail() {
  log "FAIL: $*"
  if [ -n "${DISPLAY:-}" ]; then
    timeout 20 import -window root "$build/$name-$case-failure.png" 2>/dev/null &&
      log "screen at the failure: $build/$name-$case-failure.png"
  fi
  dump_logs
  exit 1
}
dump_logs() {
  for f in "$work"/logs/*.log "$work"/data/*/quillfen.log; do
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
source "$src/tests/support/wait_for.sh"

# Every X client here ends by itself: given no usable window id, xprop and
# xwininfo wait for a click on a window; xdotool's --sync waits for a state
# that may never come. (timeout runs the program, not these functions.)
xprop() { timeout 10 xprop "$@"; }
xwininfo() { timeout 10 xwininfo "$@"; }
xdotool() { timeout 30 xdotool "$@"; }
wmctrl() { timeout 10 wmctrl "$@"; }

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
  seed_known() { curl -s --max-time 10 "http://127.0.0.1:9800/scrape?info_hash=$escaped" | grep -q 'completei[1-9]'; }
  wait_for 120 seed_known || fail "the seed did not register with the tracker within 120 s"
}

e2e_start_display() {
  log "virtual display and window manager"
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/logs/xvfb.log" 2>&1 &
  local xvfb_pid=$!
  pids+=($xvfb_pid)
  exec 5>&-
  number_or_exit() { test -s "$work/display" || ! kill -0 "$xvfb_pid" 2>/dev/null; }
  wait_for 60 number_or_exit || fail "Xvfb gave no display number within 60 s"
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended at its start"
  export DISPLAY=":$(head -n1 "$work/display")"
  display_answers() { xprop -root >/dev/null 2>&1; }
  wait_for 60 display_answers || fail "the display $DISPLAY answered no client within 60 s"
  # Activating windows and Alt+F4 need the window manager to be up: it
  # announces itself on the root window once it manages the screen. On a busy
  # machine openbox at times fails to open a display that answers everyone
  # else ("Failed to open the display"): it is started again then, at most
  # three times.
  local try openbox_pid
  for try in 1 2 3; do
    openbox >> "$work/logs/openbox.log" 2>&1 &
    openbox_pid=$!
    pids+=($openbox_pid)
    manager_or_exit() { window_manager_ready || ! kill -0 "$openbox_pid" 2>/dev/null; }
    wait_for 60 manager_or_exit || fail "openbox did not manage the screen within 60 s"
    if kill -0 "$openbox_pid" 2>/dev/null; then return 0; fi
    wait "$openbox_pid" 2>/dev/null || true
    log "openbox ended at its start (try $try): $(tail -n1 "$work/logs/openbox.log")"
  done
  fail "openbox ended at its start three times"
}

window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# A user who stored the download folder before, so no folder is asked for.
e2e_prepare_profile() {
  printf '[%s]\nDownloadDir=%s\n' "$digest" "$work/download" > "$work/config/Orvanel/quillfen.conf"
  # Its log and Qt's caches in the run's folder too: runs side by side (and
  # anyone else's quillfen) do not write into the same files.
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
  export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
}

# Starts quillfen and waits for its main window; sets app_pid. The first
# start of a build (Qt's caches, fonts) on a slow, busy machine with two cores
# takes tens of seconds; the wait ends as soon as the window is there, or
# when quillfen ends.
e2e_start_quillfen() {
  "$build/quillfen" >> "$work/logs/quillfen.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  window_or_exit() { has_shown_main_window || ! kill -0 "$app_pid" 2>/dev/null; }
  wait_for 180 window_or_exit || fail "no window titled $title shown within 180 s of the start ($(main_window_states))"
  # (Not a second look for the window: it may be between two native windows.)
  kill -0 "$app_pid" 2>/dev/null || fail "quillfen ended at its start"
}

# The main window as it is now: adding the news view to the shown window
# may give it a new native window, so its id is looked up at each use.
# Between the old window and the new one there may be none for a moment:
# nothing is printed then (under pipefail a failed search would otherwise
# end the caller's script without a word). A caller that needs the id takes
# it with take_main_window, which fails on none (looking twice, once to
# test and once to take, would race the replacement).
main_window() { xdotool search --name "^$title\$" 2>/dev/null | tail -n1 || true; }
has_main_window() { [ -n "$(main_window)" ]; }
take_main_window() { window=$(main_window); [ -n "$window" ]; }
has_shown_main_window() { [ -n "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true)" ]; }
# For the failure message: each window with the title and its map state.
main_window_states() {
  local id states=()
  for id in $(xdotool search --name "^$title\$" 2>/dev/null); do
    states+=("$id $(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Map State: //p')")
  done
  echo "${states[*]:-none}"
}

# The news view runs in the web engine's helper processes, started as
# children of quillfen once the view exists (made after the window's first
# frame). Once they run, the view is in the window: the window as the user
# keeps it.
descendants() {  # pid
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}
news_view_started() {
  local pid
  for pid in $(descendants "$app_pid"); do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = QtWebEngineProc ] && return 0
  done
  return 1
}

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
  [ -n "$box" ] || fail "the question to answer with $1 is gone"
  xdotool windowactivate --sync "$box" key --clearmodifiers "$1" || fail "could not answer the question with $1 (xdotool: $?)"
  answered=$box
}

# Alt+F4, OK on the confirmation; quillfen must exit with status 0 and have
# stored the download folder.
e2e_close_confirmed() {
  log "closing the window with a confirmation"
  local window
  wait_for 30 take_main_window || fail "no main window to close"
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 || fail "could not activate the main window (xdotool: $?)"
  wait_for 60 has_question || fail "no closing confirmation within 60 s of Alt+F4"
  answer Return
  wait_for 60 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "quillfen did not exit within 60 s of a confirmed close"
  wait "$app_pid" || fail "quillfen exited with status $?"
  grep -qx "DownloadDir=$work/download" "$work/config/Orvanel/quillfen.conf" || fail "the download folder was not stored"
}
