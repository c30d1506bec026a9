#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config git
  libsdl2-dev libvorbis-dev libstb-dev zlib1g-dev nlohmann-json3-dev
  libgl1-mesa-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libgtest-dev googletest
  ffmpeg sox
  python3
  clang libclang-rt-14-dev valgrind
  xvfb openbox xdotool x11-utils
  python3 python3-numpy # tools/picture-report
)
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
