#!/usr/bin/env bash
# The two Debian packages, installed with apt into a minimal Debian 12 root:
# first the seed server's alone, as on a server (what it pulls in is counted
# and printed, and no Qt Gui, widgets, web engine or font package may be among
# it), then the desktop program's, which is started there under Xvfb until
# its main window shows. Works offline: scripts/package-root.sh (which
# scripts/test.sh runs first) made the root and a layer over it with the
# package lists and every package needed. Both stay untouched; the installs go
# into a throw-away layer over them.
set -euo pipefail
export LC_ALL=C.UTF-8  # one collation for sort and join
build=${QUILLFEN_BUILD_DIR:?}
title='《Lumatrel》客户端下载器'
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillfen
root=$cache/debian12-root
layer=$cache/package-test-layer
log() { printf '[package %s] %s\n' "$(date +%T)" "$*"; }
fail() { log "FAIL: $*"; [ -z "${work:-}" ] || tail -n 20 "$work"/*.log 2>/dev/null; exit 1; }
skip() { log "SKIP: $*"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

if [ -z "${PACKAGE_TEST_WORK:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root (chroot, mounts)"
  [ -f "$root/.quillfen-debian-root" ] && [ -d "$layer/var/cache/apt/archives" ] ||
    skip "no Debian root in $root with $layer: run scripts/package-root.sh $build (scripts/test.sh does)"
  # The test runs in mount and PID namespaces of its own: whatever it started
  # (the web engine's helpers too) ends with it and its mounts go with them;
  # only then is its folder removed.
  PACKAGE_TEST_WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-package.XXXXXX")
  export PACKAGE_TEST_WORK
  trap 'rm -rf "$PACKAGE_TEST_WORK"' EXIT
  status=0
  unshare --mount --propagation private --pid --fork --kill-child -- "$0" "$@" || status=$?
  exit $status
fi

work=$PACKAGE_TEST_WORK
target=$work/root

log "building the packages"
(cd "$build" && cpack -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1) || fail "cpack"
desktop_deb=$(ls "$work"/cpack/quillfen_*.deb)
server_deb=$(ls "$work"/cpack/quillfen-seed-server_*.deb)
# Each package's dependencies and files, one a line (read into variables, not
# piped into grep -q, which may end a writer early).
depends() { /usr/bin/dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ //'; }
contents() { /usr/bin/dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }
desktop_depends=$(depends "$desktop_deb")
server_depends=$(depends "$server_deb")
desktop_files=$(contents "$desktop_deb")
server_files=$(contents "$server_deb")
for needed in qt6-translations-l10n libqt6webenginecore6-bin libqt6webenginewidgets6 libtorrent-rasterbar2.0; do
  grep -q "^$needed\b" <<< "$desktop_depends" ||
    fail "the desktop package does not depend on $needed: $(paste -sd, <<< "$desktop_depends")"
done
for needed in libqt6core6 libqt6network6 libqt6httpserver6 libtorrent-rasterbar2.0; do
  grep -q "^$needed\b" <<< "$server_depends" ||
    fail "the seed-server package does not depend on $needed: $(paste -sd, <<< "$server_depends")"
done
# The seed server's files, in its package and in no other. The alert rules
# and the operator notes are there once the source tree has them.
server_own=(/usr/bin/quillfen-publish /usr/lib/systemd/system/quillfen-seed@.service)
[ -z "$(find "$QUILLFEN_SOURCE_DIR/res" -name quillfen-seed.rules.yml)" ] ||
  server_own+=(/usr/share/quillfen-seed-server/quillfen-seed.rules.yml)
[ ! -f "$QUILLFEN_SOURCE_DIR/docs/seed-server.md" ] ||
  server_own+=(/usr/share/doc/quillfen-seed-server/seed-server.md)
for file in "${server_own[@]}"; do
  grep -qx "$file" <<< "$server_files" || fail "the seed-server package does not hold $file"
  ! grep -qx "$file" <<< "$desktop_files" || fail "the desktop package holds the seed server's $file"
done
grep -qx /usr/bin/quillfen <<< "$desktop_files" || fail "the desktop package does not hold /usr/bin/quillfen"

log "a throw-away layer over $root and $layer"
mkdir -p "$work"/{upper,layer-work} "$target"
mount -t overlay overlay -o "lowerdir=$layer:$root,upperdir=$work/upper,workdir=$work/layer-work" "$target"
mount -t proc proc "$target/proc"
mount --rbind /dev "$target/dev"
mount -t tmpfs tmpfs "$target/tmp"
cp "$desktop_deb" "$server_deb" "$target/tmp/"

# apt 2.6 refuses --no-download for a local package ("Pathname to install is
# not absolute"), so the dependencies come first, strictly from the cache; the
# package itself then needs nothing more (and there is no network here anyway).
apt_get() {
  DEBIAN_FRONTEND=noninteractive chroot "$target" apt-get -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "$@"
}
# Installed packages: name, version, architecture, Installed-Size (KiB).
installed() {
  chroot "$target" dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version} ${Architecture} ${Installed-Size}\n' |
    awk '$1 == "ii" { print $2, $3, $4, $5 }' | sort
}
install_deb() {  # deb extra-packages...
  local deb=$1 extra; shift
  extra=$(printf ', %s' "$@")
  log "apt-get install $(basename "$deb") (offline)"
  {
    apt_get --no-download satisfy "$(/usr/bin/dpkg-deb -f "$deb" Depends)$extra" &&
      apt_get install "/tmp/$(basename "$deb")"
  } > "$work/apt-$(basename "$deb").log" 2>&1 || { tail -n 20 "$work/apt-$(basename "$deb").log"; fail "apt-get install"; }
}

# The seed server alone, as on a server: what it brings, and nothing of a
# desktop among it.
installed > "$work/before.txt"
install_deb "$server_deb"
installed > "$work/server.txt"
join -v 2 "$work/before.txt" "$work/server.txt" > "$work/server-pulled.txt"
# The download: the archives apt took from its cache (the package's own file
# besides); on disk: what the packages declare.
download=$(stat -c %s "$server_deb")
while read -r name version arch size; do
  archive=$target/var/cache/apt/archives/${name}_${version//:/%3a}_$arch.deb
  [ ! -f "$archive" ] || download=$((download + $(stat -c %s "$archive")))
done < "$work/server-pulled.txt"
log "the seed-server package brings $(wc -l < "$work/server-pulled.txt") packages, itself included:" \
  "$(awk -v d="$download" '{ k += $4 } END { printf "%.1f MB to download, %.1f MB on disk", d / 1e6, k * 1024 / 1e6 }' "$work/server-pulled.txt")"
sed 's/^/    /' "$work/server-pulled.txt"
desktop_parts=$(grep -E '^(libqt6(gui|widgets|opengl|openglwidgets|quick|qml|webengine)[^ ]*|qt6-qpa-plugins|qt6-webengine[^ ]*|fonts-[^ ]*|fontconfig[^ ]*|libfontconfig[^ ]*|libxcb[^ ]*|libx11-[^ ]*|libgl1[^ ]*|libegl[^ ]*) ' \
  "$work/server-pulled.txt" | cut -d' ' -f1 | paste -sd' ' || true)
[ -z "$desktop_parts" ] || fail "the seed-server package pulls in desktop packages: $desktop_parts"

# The seed server: its unit is there and nothing enables it; its tool finds
# every library it links (without arguments it only prints its usage, exit 2).
enabled=$(find "$target/etc/systemd" -name 'quillfen-seed*' 2>/dev/null || true)
[ -z "$enabled" ] || fail "the package enables the seed server: $enabled"
tool_status=0
env -i /usr/sbin/chroot "$target" /usr/bin/quillfen-publish > "$work/publish.log" 2>&1 || tool_status=$?
[ $tool_status -eq 2 ] || fail "the installed quillfen-publish does not run (exit $tool_status)"

install_deb "$desktop_deb" xvfb x11-utils
installed > "$work/desktop.txt"
log "the desktop package brings $(join -v 2 "$work/server.txt" "$work/desktop.txt" | wc -l) packages more (with Xvfb for this test)"
chroot "$target" test -x /usr/bin/quillfen || fail "no /usr/bin/quillfen after the install"
chroot "$target" test -f /usr/share/qt6/translations/qtbase_zh_CN.qm || fail "Qt's Chinese texts were not installed"

log "starting the installed program under Xvfb"
mkdir -p "$target/tmp/home/.config/Orvanel" "$target/tmp/home/download" "$target/tmp/run"
chmod 700 "$target/tmp/run"
digest=$(cat "$QUILLFEN_SOURCE_DIR/res/sample/payload.md5")
printf '[%s]\nDownloadDir=/tmp/home/download\n' "$digest" > "$target/tmp/home/.config/Orvanel/quillfen.conf"
exec 5> "$work/display"
chroot "$target" Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
wait_for 60 test -s "$work/display" || fail "Xvfb gave no display number within 60 s"
display=":$(head -n1 "$work/display")"
env -i HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run DISPLAY="$display" QTWEBENGINE_DISABLE_SANDBOX=1 \
  /usr/sbin/chroot "$target" /usr/bin/quillfen > "$work/quillfen.log" 2>&1 &
app_pid=$!
started=$SECONDS
# The main window, found by its title and mapped. (xwininfo -name answers at
# once; the bound is for an X server that stopped answering.)
shown() {
  env -i LANG=C.UTF-8 DISPLAY="$display" timeout 10 /usr/sbin/chroot "$target" xwininfo -name "$title" 2>/dev/null |
    grep -q 'Map State: IsViewable'
}
shown_or_ended() { shown || ! kill -0 "$app_pid" 2>/dev/null; }
# The first start in a fresh root makes Qt's and the fonts' caches; on a busy
# machine with two cores that takes a minute or more. The wait ends as soon as
# the window shows.
wait_for 300 shown_or_ended ||
  { tail -n 20 "$work/quillfen.log"; fail "the installed program's window did not show within 300 s of its start"; }
# Not a second look for the window: just after its first frame the news view
# gives it a new native window, and a look between the two finds none.
kill -0 "$app_pid" 2>/dev/null || { tail -n 20 "$work/quillfen.log"; fail "the installed program ended before its window showed"; }
log "the installed program shows its window \"$title\", $((SECONDS - started)) s after its start"

# The news view comes from its plugin once the window is up: the web engine's
# helper process starts as a child of the program. (The root's /proc is the
# one of this test's PID namespace, whose numbers $! gives.)
descendants() {
  local child
  for child in $(cat "$target"/proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}
news_started() {
  local pid
  for pid in $(descendants "$app_pid"); do
    [ "$(cat "$target"/proc/"$pid"/comm 2>/dev/null)" = QtWebEngineProc ] && return 0
  done
  return 1
}
wait_for 180 news_started || {
  grep -v tracker_error "$target/tmp/home/.local/share/quillfen/quillfen.log" | tail -n 20
  fail "the news view did not start within 180 s of the window (no QtWebEngineProc under the program)"
}
log "the news view started from its installed plugin, $((SECONDS - started)) s after the program's start"
