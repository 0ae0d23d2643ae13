#!/usr/bin/env bash
# `cmake --install` into a private folder: the program, its news plugin, its
# desktop entry, its icons in the hicolor theme and its AppStream metainfo
# land in their standard places, and the entry and the metainfo pass their
# validators.
set -euo pipefail
build=${QUILLFEN_BUILD_DIR:?}
app_id=${1:?usage: install_check.sh APP-ID}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/usr" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

share=$work/usr/share
expected=(
  "$work/usr/bin/quillfen"
  "$share/applications/$app_id.desktop"
  "$share/metainfo/$app_id.metainfo.xml"
  "$share/icons/hicolor/scalable/apps/quillfen.svg"
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("$share/icons/hicolor/${size}x${size}/apps/quillfen.png")
done
for file in "${expected[@]}"; do
  [ -f "$file" ] || fail "not installed: ${file#"$work"}"
done
[ -x "$work/usr/bin/quillfen" ] || fail "the program is not executable"
# The news view's plugin, in the library folder the program looks in.
plugin=$(find "$work/usr/lib"* -name quillfen-news.so -path '*/quillfen/*' | head -n1)
[ -n "$plugin" ] || fail "the news plugin is not installed"
for size in 16 22 24 32 48 64 128 256; do
  actual=$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' \
    "$share/icons/hicolor/${size}x${size}/apps/quillfen.png")
  [ "$actual" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $actual"
done

entry=$share/applications/$app_id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx 'Name=《Lumatrel》客户端下载器' "$entry" || fail "the entry's name is not the window title"
grep -q '^Comment=.*[下载安装]' "$entry" || fail "the entry's comment is not Chinese"
grep -qx 'Categories=Network;FileTransfer;' "$entry" || fail "the entry's categories"
grep -qx 'Icon=quillfen' "$entry" || fail "the entry's icon"
grep -qx 'Exec=quillfen' "$entry" || fail "the entry's command"

appstreamcli validate --no-net --pedantic "$share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not launch the installed entry"
echo "installed and valid: ${#expected[@]} files"
