#!/usr/bin/env bash
# Installs what is needed, builds everything and plays the demo. Without a
# display it says so and captures the demo to a video file instead.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  out="$PWD/build/solstara-2006-invitation.mp4"
  echo "No display here: capturing the demo to a video file instead (1280x720, 30 fps)."
  ./build/solstara --capture "$out" --size 1280x720 --fps 30 "$@"
  echo "The demo is in $out"
  exit 0
fi
exec ./build/solstara "$@"
