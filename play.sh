#!/usr/bin/env bash
# Installs what the demo needs, builds it (not the tools or the tests) and
# plays it. Without a display it says so and captures the demo to a video
# file instead.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh --demo
bash scripts/build.sh --demo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  out="$PWD/build/solstara-2006-invitation.mp4"
  echo "No display here: capturing the demo to a video file instead (1280x720, 30 fps, edges smoothed)."
  ./build/solstara --capture "$out" --size 1280x720 --fps 30 --edges "$@"
  echo "The demo is in $out"
  exit 0
fi
exec ./build/solstara "$@"
