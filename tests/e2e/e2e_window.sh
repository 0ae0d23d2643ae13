#!/usr/bin/env bash
# The main window under a virtual display and openbox cannot be maximized.
#
#   e2e_window.sh no-maximize
#
# What the window asks of any window manager: a fixed size (WM_NORMAL_HINTS
# minimum = maximum = its size) and Motif hints without the maximize function
# or decoration. What openbox made of it: no maximize or resize action in
# _NET_WM_ALLOWED_ACTIONS. Then every way of maximizing it is tried and the
# window must keep its place and size and never be in a maximized state: the
# EWMH request (wmctrl, what taskbars send), a click on the title bar slot
# between minimize and close, and a double-click on the title.
#
# openbox's default title layout (NLIMC) keeps the maximize slot drawn, with
# the theme's "disabled" look, whenever the minimize button is there: it lays
# out every slot between the label and a button that is present. No window
# property removes it short of dropping the minimize button, so the click on
# that slot is part of the test rather than a check that the slot is empty.
#
# The run gets its own network namespace (loopback only), display, profile and
# folders; no peer is needed.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts (window titles, paths) whatever the caller's locale
name=e2e-window
case=${1:?usage: e2e_window.sh no-maximize}
[ "$case" = no-maximize ] || { echo "unknown case $case" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_enter_namespace "$0" "$@"
e2e_setup

e2e_start_display
e2e_prepare_profile
log "starting quillfen"
e2e_start_quillfen

# Absolute position and size of a window: "x y width height"; nothing, and
# a failure, when the window is gone (xwininfo without a window id would wait
# for a click).
geometry() {  # window
  local info
  [ -n "$1" ] && info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}' <<<"$info"
}
net_wm_state() { [ -n "$1" ] && xprop -id "$1" _NET_WM_STATE 2>/dev/null || true; }
managed() { [ -n "$1" ] && xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }
exists() { [ -n "$1" ] && xwininfo -id "$1" >/dev/null 2>&1; }
# Waits up to 30 s until a command succeeds; gives up as soon as the window is gone.
wait_while_exists() {  # window command...
  local window=$1; shift
  local deadline=$((SECONDS + 30))
  while :; do
    if "$@"; then return 0; fi
    exists "$window" || return 1
    ((SECONDS < deadline)) || { log "waited 30 s for: $*"; return 1; }
    sleep 0.2
  done
}

# What the window itself asks for.
check_hints() {  # window
  local window=$1 hints w h motif flags functions decorations
  hints=$(xprop -id "$window" WM_NORMAL_HINTS 2>/dev/null)
  read -r _ _ w h < <(geometry "$window") || return 1
  grep -q "program specified minimum size: $w by $h\$" <<<"$hints" &&
    grep -q "program specified maximum size: $w by $h\$" <<<"$hints" ||
    { log "the size hints do not fix the size at ${w}x$h: $hints"; return 1; }
  motif=$(xprop -id "$window" _MOTIF_WM_HINTS 2>/dev/null)
  read -r flags functions decorations _ < <(sed 's/.*= //; s/,//g' <<<"$motif")
  [ -n "$decorations" ] || { log "no Motif hints: $motif"; return 1; }
  # Bit 0 of each mask means "all"; MWM_FUNC_MAXIMIZE is 0x10, MWM_DECOR_MAXIMIZE 0x40.
  if (( flags & 1 )) && (( functions & 0x11 )); then log "the Motif functions allow maximizing: $motif"; return 1; fi
  if (( flags & 2 )) && (( decorations & 0x41 )); then log "the Motif decorations ask for a maximize button: $motif"; return 1; fi
  (( flags & 3 )) || { log "the Motif hints restrict nothing: $motif"; return 1; }
}

# What openbox made of it: it decides its maximize button from the same
# function that it publishes here.
check_allowed_actions() {  # window
  local actions
  actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
  grep -q _NET_WM_ACTION_MINIMIZE <<<"$actions" && grep -q _NET_WM_ACTION_CLOSE <<<"$actions" ||
    { log "openbox does not allow minimize and close: $actions"; return 1; }
  if grep -qE '_NET_WM_ACTION_(MAXIMIZE_HORZ|MAXIMIZE_VERT|RESIZE)\b' <<<"$actions"; then
    log "openbox allows maximizing or resizing: $actions"
    return 1
  fi
}

# The middle one of the title buttons right of the label, when there are
# three (minimize, the maximize slot, close): "x y" of its centre.
maximize_slot() {  # window
  local frame left frame_width id w h x y slots=()
  frame=$(xwininfo -tree -id "$1" 2>/dev/null | awk '/Parent window id/ {print $4}')
  read -r left _ frame_width _ < <(geometry "$frame") || return 0
  # Every window in the frame with its size and absolute place; buttons are
  # small squares, and the window icon left of the label is left out.
  while read -r id w h x y; do
    ((w == h && w > 5 && w < 40 && x > left + frame_width / 2)) || continue
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && slots+=("$x $((x + w / 2)) $((y + h / 2))")
  done < <(xwininfo -tree -id "$frame" 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) .* \([0-9]*\)x\([0-9]*\)+-*[0-9]*+-*[0-9]*  *+\(-*[0-9]*\)+\(-*[0-9]*\)$/\1 \2 \3 \4 \5/p')
  [ ${#slots[@]} -eq 3 ] || return 0
  printf '%s\n' "${slots[@]}" | sort -n | sed -n 2p | cut -d' ' -f2-
}

# The ways of asking for a maximized window.
maximize_by_request() {  # window
  wmctrl -i -r "$1" -b add,maximized_vert,maximized_horz
}
maximize_by_button() {  # window
  local slot x y
  slot=$(maximize_slot "$1")
  [ -n "$slot" ] || { log "no maximize slot in the title bar"; return 0; }
  read -r x y <<<"$slot"
  log "clicking the maximize slot at $x,$y"
  xdotool mousemove "$x" "$y" click 1
}
maximize_by_title() {  # window
  local x y w h top
  read -r x y w h < <(geometry "$1") || return 1
  top=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed 's/.*= //; s/,//g' | awk '{print $3}')
  xdotool mousemove "$((x + w / 2))" "$((y - top / 2))" click --repeat 2 --delay 100 1
}

# A request that openbox carries out (keep above, then not): once its result
# shows, openbox has handled everything sent before it.
handled() {  # window
  local window=$1
  above() { net_wm_state "$window" | grep -q _NET_WM_STATE_ABOVE; }
  not_above() { ! above; }
  wmctrl -i -r "$window" -b add,above
  wait_while_exists "$window" above || { log "openbox did not carry out a keep-above request"; return 1; }
  wmctrl -i -r "$window" -b remove,above
  wait_while_exists "$window" not_above || { log "openbox did not carry out a request to stop keeping above"; return 1; }
}

# Runs the checks on the main window; a window replaced meanwhile (the news
# view may give it a new native window) is checked again. Fails only when the
# window that failed is still the main window.
checks_on() {  # window
  local window=$1 before after how
  wait_while_exists "$window" managed "$window" || return 1
  check_hints "$window" || return 1
  check_allowed_actions "$window" || return 1
  before=$(geometry "$window") || return 1
  for how in request button title; do
    maximize_by_$how "$window" || return 1
    handled "$window" || return 1
    after=$(geometry "$window") || return 1
    [ "$after" = "$before" ] || { log "maximize by $how: the window moved or changed size: $before -> $after"; return 1; }
    if net_wm_state "$window" | grep -q MAXIMIZED; then
      log "maximize by $how: the window is in a maximized state: $(net_wm_state "$window")"
      return 1
    fi
    log "maximize by $how: still $after"
  done
}

# The window is checked as the user keeps it: with the news view in it.
wait_for 120 news_view_started || fail "the news view did not start within 120 s (no QtWebEngineProc under quillfen)"
log "the news view started"

passed=
for _ in 1 2 3 4 5; do
  wait_for 30 take_main_window || fail "no window titled $title for 30 s: the main window is gone"
  log "window $window"
  if checks_on "$window"; then
    [ "$(main_window)" = "$window" ] && { passed=1; break; }
  elif [ "$(main_window)" = "$window" ]; then
    fail "the main window is not kept from being maximized"
  fi
  log "the main window was replaced while it was checked; again"
done
[ -n "$passed" ] || fail "the main window kept being replaced"

e2e_close_confirmed
log "PASS"
