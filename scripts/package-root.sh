#!/usr/bin/env bash
# Gets ready, with the network, what the package tests (tests/package) need to
# run without it: the minimal Debian 12 root of scripts/debian-root.sh (kept
# pristine in the user's cache folder) and two layers over it, each a folder
# of its own beside it:
#   - package-test-layer: the package lists and, downloaded, every package
#     that the two .debs (built here from BUILD-DIR with cpack) depend on,
#     plus the virtual display the test starts the installed program on;
#   - systemd-test-layer: systemd installed (the root can then boot under
#     systemd-nspawn), with what the seed-server package depends on
#     downloaded.
#
#   scripts/package-root.sh BUILD-DIR
#
# Neither the root nor a layer is ever installed into by a test: the tests
# install into a throw-away layer over them. Needs root (debootstrap, chroot,
# mounts); for anyone else it says so and the package tests skip themselves.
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
systemd_layer=$cache/systemd-test-layer
mkdir -p "$cache"
exec 9> "$cache/package-test-layer.lock"
flock 9

"$root_dir/scripts/debian-root.sh" "$pristine"

say "building the packages"
work=$(mktemp -d "$cache/package.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/cpack" > "$work/cpack.log" 2>&1) ||
  { tail -n 30 "$work/cpack.log" >&2; say "cpack failed"; exit 1; }
desktop_deb=$(ls "$work"/cpack/quillfen_*.deb)
server_deb=$(ls "$work"/cpack/quillfen-seed-server_*.deb)

# in_layer LAYER LOG SCRIPT: runs SCRIPT (bash) chrooted in LAYER over the
# pristine root, with both packages in its /tmp; what it changes stays in LAYER.
in_layer() {
  local layer_dir=$1 log=$2 script=$3
  mkdir -p "$layer_dir" "$layer_dir.work" "$work/merged"
  unshare --mount --propagation private -- bash -euo pipefail -c '
    layer=$1 pristine=$2 merged=$3 script=$4; shift 4
    mount -t overlay overlay -o "lowerdir=$pristine,upperdir=$layer,workdir=$layer.work" "$merged"
    mount -t proc proc "$merged/proc"
    mount -t tmpfs tmpfs "$merged/tmp"
    cp "$@" "$merged/tmp/"
    DEBIAN_FRONTEND=noninteractive chroot "$merged" bash -euo pipefail -c "$script"
  ' package-root "$layer_dir" "$pristine" "$work/merged" "$script" "$desktop_deb" "$server_deb" > "$log" 2>&1 ||
    { tail -n 20 "$log" >&2; say "apt-get failed in the root (whole log: $log)"; exit 1; }
}
apt_options='-y -q --no-install-recommends'

say "downloading what the packages need into $layer"
in_layer "$layer" "$cache/package-test-apt.log" "
  apt-get -q update
  apt-get install $apt_options --download-only /tmp/$(basename "$desktop_deb") xvfb x11-utils
  apt-get install $apt_options --download-only /tmp/$(basename "$server_deb")"

say "systemd, and what the seed server needs, into $systemd_layer"
in_layer "$systemd_layer" "$cache/systemd-test-apt.log" "
  apt-get -q update
  apt-get install $apt_options systemd
  apt-get install $apt_options --download-only /tmp/$(basename "$server_deb")"
say "ready: $pristine with $layer and $systemd_layer"
