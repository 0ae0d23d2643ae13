#!/usr/bin/env bash
# Creates a minimal Debian 12 (bookworm) root in ROOT with debootstrap, or
# reuses the one already there, for trying the project on a fresh machine:
#   scripts/debian-root.sh ROOT
# ROOT must lie outside the source tree (for example
# /root/.cache/quillfen/debian12-root). Needs root. The packages come from
# the first Debian mirror of this machine's apt sources (deb.debian.org when
# none is found); the root gets bookworm, bookworm-updates and the security
# updates, as a fresh installation has them.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts whatever the caller's locale
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: debian-root.sh ROOT" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "debian-root.sh: needs root (debootstrap, chroot)" >&2; exit 1; }
target=$(realpath -m "$1")
case "$target/" in
  "$root_dir"/*) echo "debian-root.sh: $target is inside the source tree" >&2; exit 1 ;;
esac

# Marks a root that debootstrap finished; anything else in ROOT is not reused.
done_mark="$target/.quillfen-debian-root"
if [ -f "$done_mark" ]; then
  echo "debian-root: reusing $target ($(cat "$target/etc/debian_version"))"
  exit 0
fi
if [ -e "$target" ] && [ -n "$(ls -A "$target" 2>/dev/null)" ]; then
  echo "debian-root.sh: $target exists, is not empty and is no finished root; remove it first" >&2
  exit 1
fi

"$root_dir/scripts/install-deps.sh" debootstrap

# The first Debian mirror this machine uses (deb822 or one-line sources).
# Either kind may be missing (a minimal root has one-line sources alone):
# a file that is not there is no error.
mirror=$({ cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
  awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }')
if [ -z "$mirror" ]; then
  mirror=$({ cat /etc/apt/sources.list 2>/dev/null || true; } |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }')
fi
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian*}/debian-security

echo "debian-root: debootstrap bookworm from $mirror into $target"
mkdir -p "$target"
debootstrap --variant=minbase bookworm "$target" "$mirror"
cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
touch "$done_mark"
echo "debian-root: ready, $(cat "$target/etc/debian_version")"
