#!/usr/bin/env bash
# The golden frames drawn through the renderer back end (src/glcore) on GL ES 3
# natively: a second, small build folder (build-glcore/) with the back end
# switched on, holding only the program, its modules and the golden test, and
# reading the data/ that build/ generated (run after scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/data/timeline.cfg ]; then
  echo "test-glcore: build/data has no generated data; run scripts/build.sh first" >&2
  exit 1
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the tree: a fresh clone elsewhere (CI's) finds the
  # objects of the last run on this machine.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
fi
cmake -S . -B build-glcore -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLSTARA_GLCORE=ON -DSOLSTARA_CONTENT=OFF \
  -DSOLSTARA_DATA_FROM="$PWD/build/data" "${launcher[@]}" >/dev/null
cmake --build build-glcore -j"$(nproc)" --target test_golden
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
(cd build-glcore && ctest --output-on-failure --timeout 900 -R '^Golden\.')
