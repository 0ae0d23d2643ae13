#!/usr/bin/env bash
# Gets ready, with the network, what the package test (tests/package) needs to
# run without it: a minimal Debian 12 root, made once with debootstrap and kept
# in the user's cache folder, whose package cache holds everything that the
# program's .deb (built here from BUILD-DIR with cpack) depends on, plus the
# virtual display the test starts the installed program on.
#
#   scripts/package-root.sh BUILD-DIR
#
# The root itself is never changed beyond its package lists and cache: the
# test installs into a throw-away layer over it. Needs root (debootstrap,
# chroot); for anyone else it says so and the package test skips itself.
set -euo pipefail
build=$(cd "${1:?usage: package-root.sh BUILD-DIR}" && pwd)
say() { printf 'package-root: %s\n' "$*"; }
if [ "$(id -u)" -ne 0 ]; then
  say "not root: no Debian root prepared, the package test will be skipped"
  exit 0
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillfen
root=$cache/debian12-root
mkdir -p "$cache"
exec 9> "$cache/debian12-root.lock"
flock 9

# The first Debian archive this machine's apt uses, so the root comes from the
# same place (debootstrap's own default otherwise).
host_mirror() {
  cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    awk '/^URIs:/ { print $2; exit } /^deb / { print ($2 ~ /^\[/) ? $3 : $2; exit }' |
    grep -v -- '-security' || true
}

if [ ! -x "$root/usr/bin/apt-get" ]; then
  say "making a minimal Debian 12 root in $root (once; a few minutes)"
  rm -rf "$root.partial"
  mirror=$(host_mirror)
  if ! debootstrap --variant=minbase bookworm "$root.partial" ${mirror:+"$mirror"} > "$cache/debootstrap.log" 2>&1; then
    tail -n 20 "$cache/debootstrap.log" >&2
    say "debootstrap failed; see $cache/debootstrap.log"
    exit 1
  fi
  mv "$root.partial" "$root"
fi

# The same package sources as this machine, so the root gets the versions the
# program was built against.
if ls /etc/apt/sources.list.d/*.sources > /dev/null 2>&1; then
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
elif [ -f /etc/apt/sources.list ]; then
  cp /etc/apt/sources.list "$root/etc/apt/sources.list"
fi

say "building the package"
package_dir=$(mktemp -d "$cache/package.XXXXXX")
trap 'rm -rf "$package_dir"; rm -f "$root"/var/tmp/quillfen-package-*.deb' EXIT
(cd "$build" && cpack -G DEB -B "$package_dir" > "$package_dir/cpack.log" 2>&1) ||
  { tail -n 30 "$package_dir/cpack.log" >&2; say "cpack failed"; exit 1; }
deb=$(ls "$package_dir"/*.deb | head -n1)
cp "$deb" "$root/var/tmp/quillfen-package-$$.deb"

say "downloading what the package needs into the root's package cache"
chroot "$root" apt-get -q update > "$cache/apt.log" 2>&1 ||
  { tail -n 20 "$cache/apt.log" >&2; say "apt-get update failed in the root"; exit 1; }
DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y -q --download-only --no-install-recommends \
  "/var/tmp/quillfen-package-$$.deb" xvfb x11-utils >> "$cache/apt.log" 2>&1 ||
  { tail -n 20 "$cache/apt.log" >&2; say "downloading the dependencies failed"; exit 1; }
say "ready: $root"
