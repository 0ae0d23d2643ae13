#!/usr/bin/env bash
# End to end with the real quillfen.exe under Wine. Its payload is a small
# Windows program made here (sample_installer.c), seeded by the Linux seed
# server through opentracker; quillfen.exe is built for that payload (its
# torrent and digest) beside the test build, in windows-e2e/program.
#
# The first start asks for the download folder (Windows' folder dialog; the
# folder's path is typed into it), downloads the payload, which must arrive
# byte-identical; the MD5 verdict is the success question; OK must start the
# installer in the download folder. A second start must end at once and bring
# the first one's window up again. Nothing is stored before the confirmed
# close; after it, HKCU\Software\Orvanel\quillfen\<digest> "DownloadDir"
# names the folder. The screen at the success question is kept:
# windows-e2e/windows_e2e.png.
name=windows_e2e
source "$(dirname "${BASH_SOURCE[0]}")/windows_common.sh"
installer=Brantoria_CN_20091125.exe
title='《Lumatrel》客户端下载器'
keep=$build/windows-e2e
mkdir -p "$keep/payload"
shot=$keep/windows_e2e.png
rm -f "$shot"

xdotool() { timeout 30 xdotool "$@"; }
xprop() { timeout 10 xprop "$@"; }
wine_reg() { timeout 60 wine reg "$@"; }

log "the payload: a Windows program, its torrent and digest"
x86_64-w64-mingw32-gcc -municode -mwindows -Os -s -Wall -Wextra -Werror -Wl,--no-insert-timestamp \
  -o "$work/$installer" "$src/tests/windows/sample_installer.c" || fail "the sample installer did not compile"
"$publish" make-torrent "$work/$installer" --tracker http://127.0.0.1:9801/announce --creation-date 0 \
  --created-by quillfen-windows-e2e --out "$work/$installer.torrent" >/dev/null || fail "no torrent for the installer"
# Kept only when they changed: the program is rebuilt for a new payload alone.
for f in "$installer" "$installer.torrent"; do
  cmp -s "$work/$f" "$keep/payload/$f" || cp "$work/$f" "$keep/payload/$f"
done
digest=$("$publish" digest "$keep/payload/$installer")
[[ $digest =~ ^[0-9a-f]{32}$ ]] || fail "no digest of the installer ('$digest')"

log "quillfen.exe for that payload"
"$src/scripts/build-windows.sh" --build "$keep/program" \
  -DQUILLFEN_PAYLOAD_TORRENT="$keep/payload/$installer.torrent" -DQUILLFEN_PAYLOAD_DIGEST="$digest" \
  > "$work/logs/build.log" 2>&1 || fail "quillfen.exe for the test payload did not build"
exe=$keep/program/quillfen.exe

log "opentracker on 127.0.0.1:9801, the seed server on 127.0.0.22"
mkdir -p "$work/seed" "$work/download"
cp "$keep/payload/$installer" "$work/seed/"
start_tracker 9801 "$keep/payload/$installer.torrent"
start_seeder 127.0.0.22 "$work/seed"

log "a display of its own with a window manager"
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/logs/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start within 20 s"
exec 5>&-
export DISPLAY=":$(head -n1 "$work/display")"
openbox > "$work/logs/openbox.log" 2>&1 &
pids+=($!)
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 20 window_manager_ready || fail "the window manager did not start within 20 s"

log "a Wine prefix of its own (Windows 10)"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
mkdir -p "$WINEPREFIX"
own_wineserver=1
wineserver -p
timeout 180 wine cmd /c exit > "$work/logs/wineboot.log" 2>&1 || fail "the Wine prefix was not made within 180 s"
wine_reg add 'HKCU\Software\Wine' /v Version /d win10 /f > /dev/null 2>&1 || fail "Wine's version was not set"
key="HKCU\\Software\\Orvanel\\quillfen\\$digest"
folder=$(winpath "$work/download")
stored_folder() { wine_reg query "$key" /v DownloadDir 2>/dev/null | tr -d '\r' | sed -n -E 's/^ +DownloadDir +REG_SZ +//p'; }

main_window() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -n1 || true; }
has_main_window() { [ -n "$(main_window)" ]; }
# The newest shown message box (the program's name is its caption) not answered yet.
answered=none
question() {
  local id found=''
  for id in $(xdotool search --onlyvisible --name '^quillfen$' 2>/dev/null); do
    [ "$id" = "$answered" ] || found=$id
  done
  echo "$found"
}
has_question() { test -n "$(question)"; }
answer() {  # key
  local box
  box=$(question)
  [ -n "$box" ] || fail "the question to answer with $1 is gone"
  xdotool windowactivate --sync "$box" key --clearmodifiers "$1" || fail "could not answer the question with $1"
  answered=$box
}
on_fail() {  # the program's own log, from the prefix
  local program_log
  program_log=$(find "$WINEPREFIX/drive_c/users" -name quillfen.log -print -quit 2>/dev/null || true)
  [ -z "$program_log" ] || cp "$program_log" "$work/logs/quillfen-own.log"
}
shoot() { import -window root "$shot" 2>/dev/null && log "the screen: $shot"; }
fail_with_screen() { shoot; fail "$@"; }

log "first start"
started=$SECONDS
wine "$exe" > "$work/logs/quillfen.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
# Windows' folder dialog, titled with the program's prompt (Wine's own says
# "Select Folder"): the folder's path typed into its name field.
picker() { xdotool search --onlyvisible --name '^(请选择下载保存的位置|Select Folder)$' 2>/dev/null | head -n1 || true; }
picker_or_exit() { [ -n "$(picker)" ] || ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 120 picker_or_exit || fail_with_screen "no folder dialog within 120 s of the first start"
kill -0 "$app_pid" 2>/dev/null || fail "quillfen.exe ended at its start"
log "the folder dialog after $((SECONDS - started)) s"
xdotool windowactivate --sync "$(picker)" || fail "could not activate the folder dialog"
xdotool type --delay 20 "$folder" || fail "could not type into the folder dialog"
xdotool key Return || fail "could not answer the folder dialog"
window_or_exit() { has_main_window || ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 120 window_or_exit || fail_with_screen "no main window within 120 s of the folder's choice"
kill -0 "$app_pid" 2>/dev/null || fail "quillfen.exe ended after the folder's choice"
log "main window after $((SECONDS - started)) s"

payload_complete() { cmp -s "$work/download/$installer" "$work/seed/$installer"; }
wait_for 240 payload_complete || fail_with_screen "the payload did not arrive complete within 240 s"
log "payload complete and byte-identical after $((SECONDS - started)) s"
wait_for 120 has_question || fail_with_screen "no success question within 120 s of the payload's arrival"
sleep 1  # the box's first frame, for the picture only
shoot
log "verified; answering OK to start the installer"
answer Return
marker=$work/download/sample-installer-ran.txt
wait_for 60 test -s "$marker" || fail_with_screen "the installer did not run within 60 s of OK"
grep -qF "ran in $folder" "$marker" || fail "the installer ran in another folder: $(cat "$marker")"
log "the installer ran in the download folder"

log "second start"
window=$(main_window)
[ -n "$window" ] || fail_with_screen "no main window after the installer started"
hidden() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
xdotool windowminimize "$window" || fail "could not minimise the main window"
wait_for 20 hidden "$window" || fail_with_screen "the main window was not minimised within 20 s"
second_started=$SECONDS
timeout 60 wine "$exe" > "$work/logs/second.log" 2>&1 || fail "the second start did not end by itself with status 0 (status $?)"
log "the second start ended after $((SECONDS - second_started)) s"
raised() {
  local shown
  shown=$(main_window)
  [ -n "$shown" ] && ! hidden "$shown" && [ "$(xdotool getactivewindow 2>/dev/null)" = "$shown" ]
}
wait_for 30 raised || fail_with_screen "the second start did not bring the first one's window up"
[ "$(xdotool search --onlyvisible --name "^$title\$" | wc -l)" = 1 ] || fail_with_screen "more than one main window"
log "the first window is up again"

[ -z "$(stored_folder)" ] || fail "the download folder was stored before the confirmed close"
log "closing with a confirmation"
window=$(main_window)
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 || fail "could not close the main window"
wait_for 60 has_question || fail_with_screen "no closing confirmation within 60 s of Alt+F4"
answer Return
wait_for 60 bash -c "! kill -0 $app_pid 2>/dev/null" || fail_with_screen "quillfen.exe did not exit within 60 s"
wait "$app_pid" || fail "quillfen.exe exited with status $?"
stored=$(stored_folder)
[ "$stored" = "$folder" ] || fail "the stored download folder is '$stored', not '$folder'"
log "DownloadDir read back from the registry: $stored"
log "PASS"
