#!/usr/bin/env bash
# Installs the Debian packages Quillfen needs to build, test and run its demo,
# and any further packages named as arguments (for the project's helper
# scripts, e.g. debootstrap). Idempotent: packages already present are
# skipped. Uses sudo when not root. miniupnpd-nftables brings the program
# alone, no service: it runs only inside the namespaces of the NAT tests and
# benchmarks (bench/lib/nat.sh), and nothing starts it on install.
set -euo pipefail
export LC_ALL=C.UTF-8  # UTF-8 names and texts whatever the caller's locale

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
  libfontconfig-dev  # fontconfig read on a thread at start-up (src/app)
  qt6-httpserver-dev qt6-websockets-dev  # Qt's HTTP server finds its CMake package only with the latter
  libtorrent-rasterbar-dev
  liblitehtml-dev libgumbo-dev  # the litehtml news view (the Windows build's), built for its test
  iproute2 util-linux procps psmisc
  iputils-ping vde2  # the benchmarks' round trips (ping) and delayed links (vde_switch, wirefilter)
  nftables miniupnpd-nftables
  opentracker aria2 transmission-cli qbittorrent-nox
  xvfb xdotool wmctrl x11-utils x11-apps openbox trayer imagemagick fonts-wqy-microhei
  python3 curl clang libclang-rt-14-dev
  qt6-translations-l10n nginx-light
  desktop-file-utils appstream dpkg-dev file debootstrap librsvg2-bin
  systemd systemd-container prometheus  # systemd-container: systemd-nspawn for the live-systemd test
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# Node.js and npm, for the dual-stack tracker of the IPv6 tests (Debian's
# opentracker serves IPv4 alone): Debian's packages, unless a node with its
# npm is there already (from another source, whose node package conflicts
# with Debian's npm).
if ! command -v npm >/dev/null; then
  for package in nodejs npm; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
fi

# Root (or sudo) is asked for only when something is to be installed.
as_root=()
need_root() {  # what is to be installed, for the message
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: $*" >&2; exit 1; }
  as_root=(sudo)
}
if [ ${#missing[@]} -gt 0 ]; then
  need_root "${missing[*]}"
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tracker itself, from npm: its server alone is used, so the optional
# parts (native WebSocket helpers) are left out and no install script runs
# (they would build the WebRTC module of its client).
tracker_version=11.2.3
if ! npm ls -g --depth=0 "bittorrent-tracker@$tracker_version" >/dev/null 2>&1; then
  need_root "bittorrent-tracker@$tracker_version (npm)"
  echo "install-deps: installing bittorrent-tracker@$tracker_version (npm)"
  "${as_root[@]}" env HOME="${HOME:-/root}" npm install -g --omit=optional --ignore-scripts --no-audit --no-fund \
    "bittorrent-tracker@$tracker_version" >/dev/null
fi
