#!/usr/bin/env bash
# Builds everything into build/ (the bundle: solstara, vantrel, modules/, data/).
#   scripts/build.sh [CMAKE_OPTION...]          everything: the demo, the tools, the tests
#   scripts/build.sh --demo [CMAKE_OPTION...]   only what playing needs: the program,
#                                               its modules and data/ (what play.sh builds)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
if [ "${1:-}" = --demo ]; then
  shift
  targets=(--target solstara pictures music_ogg)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)" "${targets[@]}"
