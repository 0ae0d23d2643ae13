#!/usr/bin/env bash
# Runs the CI command (or the quick test command) on a fresh minimal Debian 12
# with an empty environment, as a container or a service would start it:
#   scripts/check-empty-env.sh [--quick] [--no-ccache] [ROOT]
# ROOT (default /root/.cache/quillfen/debian12-root) is the pristine minimal
# root, made or reused by scripts/debian-root.sh; every run works in a fresh
# copy of it, ROOT.run (the previous run's copy is removed first). The
# current commit (HEAD, not the working tree) is cloned into /work/quillfen of
# the copy and, with the copy as its root (pivot_root), run as
#   env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash .ci/run
# (--quick: bash scripts/test.sh --quick). /proc, /sys and /dev are mounted
# in a mount namespace of the run's own, so that nothing stays mounted after
# it; the processes run in a PID namespace of their own and end with it. The
# copy has the host's network, for the packages .ci/run installs; downloaded
# packages are kept in ROOT.apt-archives for the next run.
# Unless --no-ccache: this machine's ccache folder is bind-mounted and the
# build uses it (CMAKE_<LANG>_COMPILER_LAUNCHER=ccache are then the only two
# variables added to the empty environment; ccache finds its folder through a
# configuration file inside the copy). Needs root.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts whatever the caller's locale
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=0
ccache=1
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --no-ccache) ccache=0 ;;
    -*) echo "usage: check-empty-env.sh [--quick] [--no-ccache] [ROOT]" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
target=$(realpath -m "${1:-/root/.cache/quillfen/debian12-root}")
[ "$(id -u)" -eq 0 ] || { echo "check-empty-env.sh: needs root (chroot, mounts)" >&2; exit 1; }

"$root_dir/scripts/install-deps.sh" debootstrap git ccache
"$root_dir/scripts/debian-root.sh" "$target"

# A fresh copy of the pristine root, and a clean clone of the current commit.
base=$target
target="$base.run"
archives="$base.apt-archives"
if [ -d "$target" ]; then
  findmnt -rn -o TARGET | grep -q "^$target/" && { echo "check-empty-env.sh: $target is in use" >&2; exit 1; }
  rm -rf --one-file-system "$target"
fi
cp -a "$base" "$target"
mkdir -p "$archives/partial"
clone="$target/work/quillfen"
mkdir -p "$target/work"
git clone -q --no-hardlinks "$root_dir" "$clone"
git -C "$clone" checkout -q --detach "$(git -C "$root_dir" rev-parse HEAD)"
echo "check-empty-env: $(git -C "$clone" log --oneline -1)"

# The network as this machine reaches it: its resolver, and the certificate
# authorities added on this machine (a proxy's, say), which the root's
# ca-certificates takes in once .ci/run installs it.
cp -L /etc/resolv.conf "$target/etc/resolv.conf"
if [ -n "$(ls /usr/local/share/ca-certificates 2>/dev/null)" ]; then
  mkdir -p "$target/usr/local/share/ca-certificates"
  cp -rL /usr/local/share/ca-certificates/. "$target/usr/local/share/ca-certificates/"
fi

# Runs "env -i PATH=... HOME=/root ARGS..." inside the root, entered as a
# container enters its own: in a mount namespace of its own the root is made
# a mount point and becomes "/" by pivot_root, the host's tree detached
# after. (A plain chroot is not enough: once a test unshares its mounts,
# /proc/self/exe of a chrooted process names the host's path.) The mounts
# vanish with the namespace; the PID namespace ends every process the
# command left behind.
in_root() {
  target=$target cache_dir=$cache_dir archives=$archives unshare --mount --propagation private --pid --fork --kill-child -- \
    bash -euo pipefail -c '
      mount --bind "$target" "$target"
      mount -t proc proc "$target/proc"
      mount --rbind /sys "$target/sys"
      mount --rbind /dev "$target/dev"
      mount -t tmpfs -o mode=1777 tmpfs "$target/dev/shm"
      mount --bind "$archives" "$target/var/cache/apt/archives"
      if [ -n "$cache_dir" ]; then mount --bind "$cache_dir" "$target$cache_dir"; fi
      old_root=$(mktemp -d "$target/.host-root.XXXXXX")
      old_root=${old_root#"$target"}  # its path once the root is "/"
      cd "$target"
      pivot_root . ".$old_root"
      cd /
      umount -l "$old_root"
      rmdir "$old_root"
      exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
    ' in-root "$@"
}

extra_env=()
cache_dir=""
if [ $ccache = 1 ]; then
  cache_dir=$(ccache -k cache_dir 2>/dev/null || true)
  [ -d "$cache_dir" ] || cache_dir=""
  [ -z "$cache_dir" ] || mkdir -p "$target$cache_dir"  # its mount point
fi
if [ -n "$cache_dir" ]; then
  # ccache inside the root: its folder mounted at the same path, and the
  # same settings as on this machine, so that compilations are shared.
  # base_dir makes paths under it relative: the clone lies under it too.
  in_root DEBIAN_FRONTEND=noninteractive bash -c \
    'dpkg -s ccache >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -q --no-install-recommends ccache; }'
  mkdir -p "$target/root/.config/ccache"
  {
    echo "cache_dir = $cache_dir"
    echo "base_dir = /work"
    for key in hash_dir sloppiness max_size compiler_check; do
      echo "$key = $(ccache -k "$key")"
    done
  } >"$target/root/.config/ccache/ccache.conf"
  extra_env=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

command=(bash .ci/run)
[ $quick = 0 ] || command=(bash scripts/test.sh --quick)
echo "check-empty-env: in $target: env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root ${extra_env[*]} ${command[*]}"
in_root "${extra_env[@]}" bash -c 'cd /work/quillfen && exec "$@"' run "${command[@]}"
