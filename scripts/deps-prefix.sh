#!/usr/bin/env bash
# Builds the libraries a release carries from Debian's own source packages
# into a prefix outside the work tree, keyed by the source versions, the
# compiler and this recipe: built once per machine, reused until one of
# them changes.
#   scripts/deps-prefix.sh windows  SDL2, libogg, libvorbis, zlib and GoogleTest
#                                   for x86_64-w64-mingw32 (DLLs and import libraries)
#   scripts/deps-prefix.sh linux    SDL2 that opens its X11, Wayland, ALSA and
#                                   PulseAudio back ends when the machine has them,
#                                   instead of needing every one of them to start
#   scripts/deps-prefix.sh web      SDL2, libogg, libvorbis and zlib for the page,
#                                   with Debian's emscripten (static, no threads)
# The prefix's path is the last line printed. SOLSTARA_DEPS_CACHE sets the
# folder the prefixes live in (default ~/.cache/solstara-deps).
set -euo pipefail
target=${1:-}
case "$target" in
windows) packages=(libsdl2 libogg libvorbis zlib) ;;
linux) packages=(libsdl2) ;;
web) packages=(libsdl2 libogg libvorbis zlib) ;;
*) echo "usage: $0 windows|linux|web" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${SOLSTARA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solstara-deps}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
log() { echo "deps-prefix: $*" >&2; }
. "$root/scripts/debian-archive.sh"

# apt-get source needs a deb-src entry; one for the suite the machine runs,
# from the same archive as its binary packages.
ensure_deb_src() {
  apt-cache showsrc --only-source libogg 2>/dev/null | grep -q '^Version:' && return 0
  local codename archive uri keyring
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if ! archive=$(debian_archive); then
    echo "deps-prefix: no Debian archive for $codename in the apt sources; add a deb-src entry for it" >&2
    exit 1
  fi
  read -r uri keyring <<<"$archive"
  log "adding deb-src for $codename from $uri"
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $codename $codename-updates"
    echo "Components: main"
    [ -n "$keyring" ] && echo "Signed-By: $keyring"
  } | $SUDO tee /etc/apt/sources.list.d/solstara-deb-src.sources >/dev/null
  $SUDO apt-get update -qq
}

# The version apt-get source would fetch for a source package.
source_version() {
  apt-get source --print-uris "$1" 2>/dev/null | grep -o "[^/' ]*\.dsc'" | head -n1 |
    sed -e "s/'$//" -e 's/%2b/+/g; s/%3a/:/g' -e "s/^$1_//" -e 's/\.dsc$//'
}

ensure_deb_src
versions=()
for p in "${packages[@]}"; do
  v=$(source_version "$p")
  if [ -z "$v" ]; then
    echo "deps-prefix: apt knows no source package $p" >&2
    exit 1
  fi
  versions+=("$p=$v")
done
if [ "$target" = windows ]; then
  compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo none)
  versions+=("googletest=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo none)")
elif [ "$target" = web ]; then
  . "$root/scripts/emscripten-env.sh"
  compiler="emscripten-$(dpkg-query -W -f='${Version}' emscripten 2>/dev/null || echo none)"
else
  compiler=$(g++ -dumpfullversion)
fi
# Raise when the steps below, or the toolchain file, change what lands in a
# prefix.
recipe=2
[ "$target" = web ] && recipe=web3
key=$(printf '%s\n' "$target" "${versions[@]}" "compiler=$compiler" "recipe=$recipe" | sha256sum | cut -c1-12)
prefix="$cache/$target-$key"
if [ -f "$prefix/.complete" ]; then
  log "$target prefix up to date: $prefix (${versions[*]})"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.lock-$target"
flock 9
if [ -f "$prefix/.complete" ]; then # another build finished it while we waited
  echo "$prefix"
  exit 0
fi
log "building the $target prefix from ${versions[*]}"
start=$SECONDS
work=$(mktemp -d "$cache/.work-$target-XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/prefix"
mkdir -p "$stage" "$work/src"
(cd "$work/src" && apt-get source -qq -o APT::Sandbox::User=root "${packages[@]}" >/dev/null)
srcdir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

jobs=$(nproc)
cmake_build() { # name source-dir cmake-options...
  local name=$1 src=$2
  shift 2
  log "  $name"
  cmake -S "$src" -B "$work/build-$name" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" "$@" >"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; exit 1; }
  cmake --build "$work/build-$name" -j"$jobs" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; exit 1; }
}

# SDL's parts the demo never uses are left out: joysticks, haptics, sensors.
sdl_common=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF)

if [ "$target" = windows ]; then
  tc=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DSOLSTARA_WIN_PREFIX="$stage")
  # Debian's zlib source leaves out the Windows resource file its CMake
  # script compiles for MinGW: build the DLL without it.
  z=$(srcdir zlib)
  sed -i 's|^if(MINGW)$|if(MINGW AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/win32/zlib1.rc)|' "$z/CMakeLists.txt"
  cmake_build zlib "$z" "${tc[@]}"
  # Their export lists name the DLL (LIBRARY ogg, or a bare LIBRARY, which
  # GNU ld refuses): without the line the import libraries name the file
  # the build makes, libogg.dll.
  sed -i '/^LIBRARY\b/d' "$(srcdir libogg)"/win32/*.def "$(srcdir libvorbis)"/win32/*.def
  cmake_build libogg "$(srcdir libogg)" "${tc[@]}" -DBUILD_SHARED_LIBS=ON -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
  cmake_build libvorbis "$(srcdir libvorbis)" "${tc[@]}" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
  cmake_build sdl2 "$(srcdir libsdl2)" "${tc[@]}" "${sdl_common[@]}"
  # GoogleTest from Debian's googletest package, which ships its source.
  cmake_build googletest /usr/src/googletest "${tc[@]}" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  # The header-only libraries the Linux build takes from /usr/include.
  mkdir -p "$stage/include/stb"
  cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$stage/include/stb/"
  cp -r /usr/include/nlohmann "$stage/include/"
  mkdir -p "$stage/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
  mkdir -p "$stage/lib/pkgconfig"
  printf 'prefix=%s\nName: stb\nDescription: stb single-file libraries (headers)\nVersion: 0\nCflags: -I${prefix}/include/stb\n' \
    "$prefix" >"$stage/lib/pkgconfig/stb.pc"
elif [ "$target" = web ]; then
  . "$root/scripts/deps-prefix-web.sh"
else
  # Its back ends are opened by name at run time: a machine without
  # Wayland or PulseAudio still starts the demo on what it has.
  cmake_build sdl2 "$(srcdir libsdl2)" "${sdl_common[@]}" -DSDL_X11_SHARED=ON -DSDL_WAYLAND_SHARED=ON \
    -DSDL_ALSA_SHARED=ON -DSDL_PULSEAUDIO_SHARED=ON -DSDL_PIPEWIRE_SHARED=ON -DSDL_KMSDRM=OFF \
    -DSDL_LIBSAMPLERATE=OFF -DSDL_RPATH=OFF
fi
printf '%s\n' "${versions[@]}" "compiler=$compiler" "recipe=$recipe" >"$stage/VERSIONS"
touch "$stage/.complete"
# The install paths written into the prefix's files are those of the stage.
{ grep -rlI --exclude=.complete "$stage" "$stage" 2>/dev/null || true; } | xargs -r sed -i "s|$stage|$prefix|g"
rm -rf "$prefix"
mv "$stage" "$prefix"
log "$target prefix built in $((SECONDS - start)) s: $prefix"
echo "$prefix"
