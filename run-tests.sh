#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/build.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
cd build
ctest --output-on-failure -j2 --timeout 900
