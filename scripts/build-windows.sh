#!/usr/bin/env bash
# Builds the Windows program: DIR/quillfen.exe for 64-bit Windows 10 and 11,
# one static executable that needs only Windows' own DLLs.
#
#   scripts/build-windows.sh [--build DIR] [--jobs N] [-DNAME=VALUE ...]
#
# DIR defaults to build-windows; the -D options are the build's identity
# (QUILLFEN_PAYLOAD_TORRENT, QUILLFEN_PAYLOAD_DIGEST, ...), as for the Linux
# build, or any other CMake setting. N defaults to the cores this process may
# use (nproc: taskset narrows it).
#
# Installs the cross tools from Debian (with sudo when not root), then builds
# the libraries from Debian's own source packages once: OpenSSL, Qt Base
# (static, for win32-g++, with the build machine's Qt as its host tools) and
# libtorrent-rasterbar against them, with Boost's headers. They are kept in
# ${XDG_CACHE_HOME:-~/.cache}/quillfen/windows, one folder for each version
# and recipe, and reused by every later run, and litehtml for the news view
# (Qt WebEngine does not exist for MinGW). The program is built without the
# tests and the publisher's tool.
set -euo pipefail
export LC_ALL=C.UTF-8

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=build-windows
jobs=$(nproc)
cmake_args=()
usage() { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --build=*) build=${1#--build=}; shift ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    -D?*) cmake_args+=("$1"); shift ;;
    -h|--help) usage 0 ;;
    *) echo "build-windows: unknown argument '$1'" >&2; usage ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
toolchain=$top/cmake/windows-x86_64-mingw.cmake
mingw=x86_64-w64-mingw32
log() { echo "build-windows: $*"; }

# --- The build machine's tools -----------------------------------------------
as_root=()
need_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  command -v sudo >/dev/null || { echo "build-windows: need root or sudo to $*" >&2; exit 1; }
  as_root=(sudo)
}
export DEBIAN_FRONTEND=noninteractive
packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools  # the cross compiler (posix threads) and its tools
  wine wine64 osslsigncode                    # running and signing the program
  libboost-dev                                # Boost's headers, for libtorrent
  qt6-base-dev qt6-base-dev-tools             # the host tools of the Windows Qt (moc, rcc, uic)
  qt6-translations-l10n                       # Qt's Chinese texts (data, the same on every platform)
  dpkg-dev cmake ninja-build make perl g++    # unpacking and building the sources
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
updated=
if [ ${#missing[@]} -gt 0 ]; then
  need_root "install ${missing[*]}"
  log "installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  updated=1
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debian's source packages: a deb-src entry beside each deb one, where none is.
has_deb_src() {
  grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -qsE '^Types:.*[[:space:]]deb-src([[:space:]]|$)' /etc/apt/sources.list.d/*.sources
}
if ! has_deb_src; then
  need_root "enable Debian's source packages (deb-src)"
  log "adding deb-src entries"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && "${as_root[@]}" sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$file"
  done
  if ! has_deb_src && [ -f /etc/apt/sources.list ]; then
    sed -n -E 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list |
      "${as_root[@]}" tee /etc/apt/sources.list.d/quillfen-deb-src.list >/dev/null
  fi
  has_deb_src || { echo "build-windows: could not add deb-src entries; add them by hand" >&2; exit 1; }
  updated=
fi
# The source lists are fetched once, where apt has not seen them yet.
if [ -z "$updated" ] && ! apt-get source --print-uris -qq openssl >/dev/null 2>&1; then
  need_root "update apt's lists"
  "${as_root[@]}" apt-get update -qq
fi

# --- The libraries, from Debian's sources, cached ----------------------------
# The user's cache folder, also with no HOME (a CI job under env -i): the
# home folder from the user database then, never a shared temporary folder.
cache_home=${XDG_CACHE_HOME:-}
if [ -z "$cache_home" ]; then
  home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
  [ -n "$home" ] && [ -d "$home" ] ||
    { echo "build-windows: no home folder for the library cache; set HOME or XDG_CACHE_HOME" >&2; exit 1; }
  cache_home=$home/.cache
fi
cache=$cache_home/quillfen/windows
mkdir -p "$cache/src"
# What every library's build depends on besides its own recipe: the cross
# compiler, the MinGW-w64 headers and run-time, and the host Qt (Qt's tools).
compiler_id=$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev qt6-base-dev)

# The version apt would fetch for a source package.
source_version() {
  apt-get source --print-uris -qq "$1" | sed -n -E "s/^'[^']*' $1_([^ ]*)\\.dsc .*/\\1/p" | head -n 1
}
# Unpacks a source package (Debian's patches applied) into a build folder
# and prints the tree; the package's files are downloaded once.
unpacked_source() {  # package version folder
  local dir=$cache/src/$1_$2
  if [ ! -f "$dir/.downloaded" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    log "fetching the source of $1 $2" >&2
    # As root, apt would hand the download to its own user, who cannot
    # enter a private cache folder, and say so: it downloads as root at once.
    local sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
    (cd "$dir" && apt-get source -qq "${sandbox[@]}" --download-only --only-source "$1=$2" >/dev/null)
    touch "$dir/.downloaded"
  fi
  dpkg-source -x "$dir/$1_${2#*:}.dsc" "$3/source" >"$3/unpack.log" 2>&1 ||
    { echo "build-windows: could not unpack $1 $2; see $3/unpack.log" >&2; exit 1; }
  echo "$3/source"
}
# The install folder of a library built by this recipe: named by the
# package's version and a digest of everything that shapes the build.
prefix_for() {  # name version recipe...
  local name=$1 version=$2; shift 2
  local key
  key=$(printf '%s\n' "$compiler_id" "$@" | sha256sum | cut -c1-12)
  echo "$cache/$name-$version-$key"
}
# Runs a build step into a fresh folder; the prefix counts only when complete.
built() { [ -f "$1/.complete" ]; }
begin() { rm -rf "$1" "$1.build"; mkdir -p "$1.build"; started=$SECONDS; }
finish() { touch "$1/.complete"; rm -rf "$1.build"; log "$2 built in $((SECONDS - started)) s"; }

openssl_version=$(source_version openssl)
qt_version=$(source_version qt6-base)
torrent_version=$(source_version libtorrent-rasterbar)
[ -n "$openssl_version" ] && [ -n "$qt_version" ] && [ -n "$torrent_version" ] || {
  echo "build-windows: apt knows no source of openssl, qt6-base or libtorrent-rasterbar" >&2; exit 1; }

# OpenSSL, static: HTTPS trackers and web seeds. What TLS to a tracker or a
# web seed does not use is left out, for the program's size.
openssl_flags=(mingw64 no-shared no-tests "--cross-compile-prefix=$mingw-"
  no-legacy no-engine no-comp no-srp no-ts no-cms no-ocsp no-ct no-psk no-dsa
  no-sm2 no-sm3 no-sm4 no-aria no-camellia no-seed no-idea no-bf no-cast no-rc2 no-rc4
  no-whirlpool no-md4 no-mdc2 no-siphash
  -Os -ffunction-sections -fdata-sections)
openssl=$(prefix_for openssl "$openssl_version" 1 "${openssl_flags[@]}")
if ! built "$openssl"; then
  begin "$openssl"
  source=$(unpacked_source openssl "$openssl_version" "$openssl.build")
  log "building OpenSSL $openssl_version"
  (cd "$openssl.build" &&
    CC=gcc-posix CXX=g++-posix "$source/Configure" "${openssl_flags[@]}" --prefix="$openssl" --libdir=lib \
      >configure.log 2>&1 &&
    make -j"$jobs" build_libs >build.log 2>&1 &&
    make install_dev >install.log 2>&1) ||
    { echo "build-windows: OpenSSL failed; see $openssl.build/*.log" >&2; exit 1; }
  finish "$openssl" "OpenSSL $openssl_version"
fi

# Qt Base, static, for win32-g++: TLS through Windows' own Schannel, drawing
# without OpenGL; Debian's source has no Wintab, hence no tablet events. For
# the program's size: optimised for size, each function in a section of its
# own for the linker to drop, no SQL and no FreeType (Windows draws text with
# DirectWrite). JPEG from Qt's own copy of libjpeg: the news page's images.
qt_flags=(-release -optimize-size -gc-binaries -static -static-runtime -xplatform win32-g++ -qt-host-path /usr
  -schannel -no-openssl -no-opengl -no-feature-tabletevent -no-dbus -no-feature-sql -no-freetype -qt-libjpeg
  -nomake examples -nomake tests)
qt=$(prefix_for qtbase "$qt_version" 1 "${qt_flags[@]}" "$(md5sum <"$toolchain")")
if ! built "$qt"; then
  begin "$qt"
  source=$(unpacked_source qt6-base "$qt_version" "$qt.build")
  log "building Qt Base $qt_version"
  (cd "$qt.build" &&
    "$source/configure" "${qt_flags[@]}" -prefix "$qt" -- -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      >configure.log 2>&1 &&
    cmake --build . --parallel "$jobs" >build.log 2>&1 &&
    cmake --install . >install.log 2>&1) ||
    { echo "build-windows: Qt failed; see $qt.build/*.log" >&2; exit 1; }
  finish "$qt" "Qt Base $qt_version"
fi

# Boost's headers (all libtorrent needs of Boost), alone in a folder: the
# build machine's /usr/include must not be seen by the Windows compiler.
boost_version=$(dpkg-query -W -f='${Version}' libboost-dev)
boost=$cache/boost-headers-$boost_version
if [ ! -e "$boost/include/boost/version.hpp" ]; then
  mkdir -p "$boost/include"
  ln -sfn /usr/include/boost "$boost/include/boost"
fi

# libtorrent-rasterbar, static, with OpenSSL; optimised for size.
torrent_flags=(-DCMAKE_BUILD_TYPE=MinSizeRel "-DCMAKE_CXX_FLAGS=-ffunction-sections -fdata-sections"
  -DBUILD_SHARED_LIBS=OFF -Dstatic_runtime=ON -Dencryption=ON
  -Dbuild_tests=OFF -Dbuild_examples=OFF -Dbuild_tools=OFF -Dpython-bindings=OFF
  -DOPENSSL_USE_STATIC_LIBS=ON)
torrent=$(prefix_for libtorrent "$torrent_version" 1 "${torrent_flags[@]}" "$openssl" "$boost" \
  "$(md5sum <"$toolchain")")
if ! built "$torrent"; then
  begin "$torrent"
  source=$(unpacked_source libtorrent-rasterbar "$torrent_version" "$torrent.build")
  log "building libtorrent $torrent_version"
  (cmake -S "$source" -B "$torrent.build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQUILLFEN_WINDOWS_PREFIXES="$openssl;$boost" -DBoost_INCLUDE_DIR="$boost/include" \
      -DOPENSSL_ROOT_DIR="$openssl" "${torrent_flags[@]}" -DCMAKE_INSTALL_PREFIX="$torrent" \
      >"$torrent.build/configure.log" 2>&1 &&
    cmake --build "$torrent.build" --parallel "$jobs" >"$torrent.build/build.log" 2>&1 &&
    cmake --install "$torrent.build" >"$torrent.build/install.log" 2>&1) ||
    { echo "build-windows: libtorrent failed; see $torrent.build/*.log" >&2; exit 1; }
  finish "$torrent" "libtorrent $torrent_version"
fi

# litehtml with its own copy of the gumbo HTML parser, static: the news view.
# UTF-8 text throughout, as Debian's package; its tests (which download
# GoogleTest) are left out.
litehtml_version=$(source_version litehtml)
[ -n "$litehtml_version" ] || { echo "build-windows: apt knows no source of litehtml" >&2; exit 1; }
litehtml_flags=(-DCMAKE_BUILD_TYPE=MinSizeRel "-DCMAKE_CXX_FLAGS=-ffunction-sections -fdata-sections"
  "-DCMAKE_C_FLAGS=-ffunction-sections -fdata-sections" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
  -DLITEHTML_UTF8=ON -DEXTERNAL_GUMBO=OFF)
litehtml=$(prefix_for litehtml "$litehtml_version" 1 "${litehtml_flags[@]}" "$(md5sum <"$toolchain")")
# Debian changes nothing litehtml's build here uses (its patches concern the
# shared library and the system's gumbo), and the package archive may lack
# the Debian part: the upstream tarball the package is made from serves,
# checked against the package's own record of it.
litehtml_source() {  # version folder
  local dir=$cache/src/litehtml_$1 upstream=${1%-*}
  if [ ! -f "$dir/litehtml_$upstream.orig.tar.gz" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    log "fetching the source of litehtml $1" >&2
    local sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
    (cd "$dir" && apt-get source -qq "${sandbox[@]}" --download-only --only-source "litehtml=$1" >/dev/null 2>&1) || true
  fi
  local sum
  sum=$(sed -n -E "s/^ ([0-9a-f]{64}) [0-9]+ litehtml_$upstream\.orig\.tar\.gz$/\1/p" "$dir/litehtml_$1.dsc" 2>/dev/null)
  [ -n "$sum" ] && echo "$sum  $dir/litehtml_$upstream.orig.tar.gz" | sha256sum -c --quiet >/dev/null 2>&1 ||
    { echo "build-windows: litehtml's source $1 is missing or does not match its .dsc ($dir)" >&2; exit 1; }
  mkdir -p "$2/source"
  tar -xzf "$dir/litehtml_$upstream.orig.tar.gz" -C "$2/source" --strip-components=1
  echo "$2/source"
}
if ! built "$litehtml"; then
  begin "$litehtml"
  source=$(litehtml_source "$litehtml_version" "$litehtml.build")
  log "building litehtml $litehtml_version"
  (cmake -S "$source" -B "$litehtml.build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      "${litehtml_flags[@]}" -DCMAKE_INSTALL_PREFIX="$litehtml" >"$litehtml.build/configure.log" 2>&1 &&
    cmake --build "$litehtml.build" --parallel "$jobs" >"$litehtml.build/build.log" 2>&1 &&
    cmake --install "$litehtml.build" >"$litehtml.build/install.log" 2>&1) ||
    { echo "build-windows: litehtml failed; see $litehtml.build/*.log" >&2; exit 1; }
  finish "$litehtml" "litehtml $litehtml_version"
fi

# Qt's Simplified Chinese texts, built into the program.
translations=/usr/share/qt6/translations
[ -f "$translations/qtbase_zh_CN.qm" ] || {
  echo "build-windows: $translations/qtbase_zh_CN.qm is missing (qt6-translations-l10n)" >&2; exit 1; }

# --- The program --------------------------------------------------------------
started=$SECONDS
log "configuring $build"
# CMake keeps what it found of the libraries: other libraries (another
# version or recipe) mean a fresh configure.
libraries="$qt;$torrent;$openssl;$boost;$litehtml"
fresh=()
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/windows-libraries" 2>/dev/null)" != "$libraries" ]; then
  fresh=(--fresh)
fi
cmake "${fresh[@]}" -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQUILLFEN_WINDOWS_PREFIXES="$libraries" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBoost_INCLUDE_DIR="$boost/include" -DOPENSSL_ROOT_DIR="$openssl" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DQUILLFEN_QT_TRANSLATIONS="$translations" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
  -DQUILLFEN_NEWS_VIEW=litehtml -DQUILLFEN_BUILD_TESTS=OFF -DQUILLFEN_BUILD_BENCH=OFF -DQUILLFEN_BUILD_TOOLS=OFF \
  "${cmake_args[@]}" >/dev/null
echo "$libraries" > "$build/windows-libraries"
cmake --build "$build" --parallel "$jobs" --target quillfen
exe=$build/quillfen.exe
log "built $exe in $((SECONDS - started)) s: $(stat -c %s "$exe") bytes"
log "it imports: $("$mingw-objdump" -p "$exe" | sed -n -E 's/^[[:space:]]*DLL Name: //p' | sort -f | tr '\n' ' ')"
