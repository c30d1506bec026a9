#!/usr/bin/env bash
# Installs what is needed, builds everything and plays the demo.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/build.sh
exec ./build/solstara "$@"
