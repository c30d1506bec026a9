#!/usr/bin/env bash
# Rewrites the golden frames in tests/golden/ from the current build, after a
# change of the pictures has been reviewed. Commit them with that change.
set -euo pipefail
cd "$(dirname "$0")/.."
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
SOLSTARA_UPDATE_GOLDEN=1 ./build/test_runtime --gtest_filter='Golden.*'
echo "Rewrote tests/golden/*.png: look at them before committing."
