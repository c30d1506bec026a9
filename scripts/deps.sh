#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
#   scripts/deps.sh            the Linux build, the demo and its tests
#   scripts/deps.sh --demo     only what building and playing the demo need (play.sh)
#   scripts/deps.sh windows    and the Windows cross-build and Wine
#   scripts/deps.sh release    and what the Linux archive and its clean-root check need
#   scripts/deps.sh web        and the web build (emscripten) and its tests in headless Chromium
set -euo pipefail
# The build (the tests' framework too: the build folder is configured with
# them) and the demo, ffmpeg for its video.
PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libvorbis-dev libstb-dev zlib1g-dev nlohmann-json3-dev
  libgl1-mesa-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libgtest-dev googletest
  ffmpeg
)
TESTING=(
  git sox
  clang libclang-rt-14-dev valgrind
  xvfb openbox xdotool x11-utils
  python3 python3-numpy # tools/picture-report
)
if [ "${1:-}" = --demo ]; then
  shift
else
  PACKAGES+=("${TESTING[@]}")
fi
for group in "$@"; do
  case "$group" in
  # Building Debian's source packages (dpkg-dev) with the mingw-w64
  # compilers, and running the result under Wine on Xvfb (xauth for xvfb-run).
  windows) PACKAGES+=(dpkg-dev ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 xauth zip) ;;
  release) PACKAGES+=(dpkg-dev ninja-build patchelf debootstrap xauth) ;;
  # Debian's emscripten (offline, its system libraries prebuilt), Debian's
  # source packages for the prefix (dpkg-dev), Chromium for the page's tests;
  # python3-websocket drives it through the DevTools protocol.
  web) PACKAGES+=(dpkg-dev ninja-build emscripten nodejs chromium python3-websocket zip) ;;
  *) echo "deps.sh: unknown group $group (windows, release, web)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
