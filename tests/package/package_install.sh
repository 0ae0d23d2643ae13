#!/usr/bin/env bash
# The Debian package, installed with apt into a minimal Debian 12 root and
# started there under Xvfb until its main window shows. Works offline:
# scripts/package-root.sh (which scripts/test.sh runs first) made the root and
# a layer over it with the package lists and every package needed. Both stay
# untouched; the install goes into a throw-away layer over them.
set -euo pipefail
build=${QUILLFEN_BUILD_DIR:?}
title='《Lumatrel》客户端下载器'
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillfen
root=$cache/debian12-root
layer=$cache/package-test-layer
log() { printf '[package %s] %s\n' "$(date +%T)" "$*"; }
fail() { log "FAIL: $*"; [ -z "${work:-}" ] || tail -n 20 "$work"/*.log 2>/dev/null; exit 1; }
skip() { log "SKIP: $*"; exit 77; }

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

log "building the package"
(cd "$build" && cpack -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1) || fail "cpack"
deb=$(ls "$work"/cpack/*.deb)
/usr/bin/dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ //' > "$work/depends.txt"
for needed in qt6-translations-l10n libqt6webenginecore6-bin libqt6webenginewidgets6 libtorrent-rasterbar2.0; do
  grep -q "^$needed\b" "$work/depends.txt" || fail "the package does not depend on $needed: $(paste -sd, "$work/depends.txt")"
done

log "a throw-away layer over $root and $layer"
mkdir -p "$work"/{upper,layer-work} "$target"
mount -t overlay overlay -o "lowerdir=$layer:$root,upperdir=$work/upper,workdir=$work/layer-work" "$target"
mount -t proc proc "$target/proc"
mount --rbind /dev "$target/dev"
mount -t tmpfs tmpfs "$target/tmp"
cp "$deb" "$target/tmp/"

log "apt-get install $(basename "$deb") (offline)"
# apt 2.6 refuses --no-download for a local package ("Pathname to install is
# not absolute"), so the dependencies come first, strictly from the cache; the
# package itself then needs nothing more (and there is no network here anyway).
apt_get() { DEBIAN_FRONTEND=noninteractive chroot "$target" apt-get -y -q --no-install-recommends "$@"; }
{
  apt_get --no-download satisfy "$(/usr/bin/dpkg-deb -f "$deb" Depends), xvfb, x11-utils" &&
    apt_get install "/tmp/$(basename "$deb")"
} > "$work/apt.log" 2>&1 || fail "apt-get install"
chroot "$target" test -x /usr/bin/quillfen || fail "no /usr/bin/quillfen after the install"
chroot "$target" test -f /usr/share/qt6/translations/qtbase_zh_CN.qm || fail "Qt's Chinese texts were not installed"
# The seed server: its unit is there and nothing enables it; its tool finds
# every library it links (without arguments it only prints its usage, exit 2).
chroot "$target" test -f /usr/lib/systemd/system/quillfen-seed@.service || fail "the seed server's unit is not installed"
enabled=$(find "$target/etc/systemd" -name 'quillfen-seed*' 2>/dev/null || true)
[ -z "$enabled" ] || fail "the package enables the seed server: $enabled"
tool_status=0
env -i /usr/sbin/chroot "$target" /usr/bin/quillfen-publish > "$work/publish.log" 2>&1 || tool_status=$?
[ $tool_status -eq 2 ] || fail "the installed quillfen-publish does not run (exit $tool_status)"

log "starting the installed program under Xvfb"
mkdir -p "$target/tmp/home/.config/Orvanel" "$target/tmp/home/download" "$target/tmp/run"
chmod 700 "$target/tmp/run"
digest=$(cat "$QUILLFEN_SOURCE_DIR/res/sample/payload.md5")
printf '[%s]\nDownloadDir=/tmp/home/download\n' "$digest" > "$target/tmp/home/.config/Orvanel/quillfen.conf"
exec 5> "$work/display"
chroot "$target" Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
for ((t = 0; t < 100; t++)); do [ -s "$work/display" ] && break; sleep 0.2; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(head -n1 "$work/display")"
env -i HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run DISPLAY="$display" QTWEBENGINE_DISABLE_SANDBOX=1 \
  /usr/sbin/chroot "$target" /usr/bin/quillfen > "$work/quillfen.log" 2>&1 &
app_pid=$!
# The main window, found by its title and mapped.
shown() {
  env -i LANG=C.UTF-8 DISPLAY="$display" /usr/sbin/chroot "$target" xwininfo -name "$title" 2>/dev/null |
    grep -q 'Map State: IsViewable'
}
for ((t = 0; t < 300; t++)); do
  shown && break
  kill -0 "$app_pid" 2>/dev/null || fail "the installed program ended before its window showed"
  sleep 0.2
done
shown || { tail -n 20 "$work/quillfen.log"; fail "the installed program's window did not show"; }
log "the installed program shows its window \"$title\""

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
for ((t = 0; t < 300; t++)); do
  news_started && break
  sleep 0.2
done
news_started || {
  grep -v tracker_error "$target/tmp/home/.local/share/quillfen/quillfen.log" | tail -n 20
  fail "the news view did not start"
}
log "the news view started from its installed plugin"
