#!/usr/bin/env bash
# Gets ready, with the network, what the package test (tests/package) needs to
# run without it: the minimal Debian 12 root of scripts/debian-root.sh (kept
# pristine in the user's cache folder) and, in a layer of its own beside it,
# the package lists and every package that the program's .deb (built here
# from BUILD-DIR with cpack) depends on, plus the virtual display the test
# starts the installed program on.
#
#   scripts/package-root.sh BUILD-DIR
#
# Neither the root nor the layer is ever installed into: the test installs
# into a throw-away layer over both. Needs root (debootstrap, chroot, mounts);
# for anyone else it says so and the package test skips itself.
set -euo pipefail
export LC_ALL=C.UTF-8
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: package-root.sh BUILD-DIR}" && pwd)
say() { printf 'package-root: %s\n' "$*"; }
if [ "$(id -u)" -ne 0 ]; then
  say "not root: nothing prepared, the package test will be skipped"
  exit 0
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillfen
pristine=$cache/debian12-root  # shared with scripts/check-empty-env.sh
layer=$cache/package-test-layer
mkdir -p "$cache"
exec 9> "$cache/package-test-layer.lock"
flock 9

"$root_dir/scripts/debian-root.sh" "$pristine"

say "building the package"
work=$(mktemp -d "$cache/package.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1) ||
  { tail -n 30 "$work/cpack.log" >&2; say "cpack failed"; exit 1; }
deb=$(ls "$work"/cpack/*.deb | head -n1)

say "downloading what the package needs into $layer"
mkdir -p "$layer" "$layer.work" "$work/merged"
unshare --mount --propagation private -- bash -euo pipefail -c '
  layer=$1 pristine=$2 merged=$3 deb=$4
  mount -t overlay overlay -o "lowerdir=$pristine,upperdir=$layer,workdir=$layer.work" "$merged"
  mount -t tmpfs tmpfs "$merged/tmp"
  cp "$deb" "$merged/tmp/"
  chroot "$merged" apt-get -q update
  DEBIAN_FRONTEND=noninteractive chroot "$merged" apt-get install -y -q --download-only --no-install-recommends \
    "/tmp/$(basename "$deb")" xvfb x11-utils
' package-root "$layer" "$pristine" "$work/merged" "$deb" > "$cache/package-test-apt.log" 2>&1 ||
  { tail -n 20 "$cache/package-test-apt.log" >&2; say "apt-get failed in the root"; exit 1; }
say "ready: $pristine with $layer"
