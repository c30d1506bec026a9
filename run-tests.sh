#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test, headless:
# the tests in build/, then the golden frames through the renderer back end
# (scripts/test-glcore.sh), the page in headless Chromium (scripts/build-web.sh,
# tests/web/test_page.py), the Windows build under Wine (scripts/test-windows.sh),
# the sanitizer job (ASan/UBSan and TSan builds, scripts/sanitize.sh) and a
# short fuzz run of every loader over its kept corpus (fuzz/run).
# RUN_TESTS_QUICK=1 stops after the tests in build/.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
bash scripts/build.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
(cd build && ctest --output-on-failure -j2 --timeout 900)
# The soundtrack against the targets of its mix (loudness, lift at the drops,
# spectral balance, stereo image, limiter); a missed target fails the run.
build/solstara-music --report build/data/music.ogg --json build/music-report.json \
  --png build/music-spectrogram.png --check
[ "${RUN_TESTS_QUICK:-0}" = 1 ] && exit 0

# ---- The renderer back end: the golden frames drawn through src/glcore ------
start=$SECONDS
bash scripts/test-glcore.sh
echo "run-tests: back end's golden frames done in $((SECONDS - start)) s"

# ---- The page: the web build in headless Chromium -----------------------------
# Its dependency prefix is built once per machine and kept outside the tree
# (scripts/deps-prefix.sh web), as the Windows one. Measured on a busy
# two-core machine: the build 692 s from no cache, 198 s with ccache's
# objects from an earlier run; the page's checks 156 s. The back end's
# golden frames above: 413 s without ccache, 96 s with it.
start=$SECONDS
bash scripts/build-web.sh
echo "run-tests: web build done in $((SECONDS - start)) s"
start=$SECONDS
# Three of the golden frames (each is a page load, some 40 s on a busy
# machine): the opening, the textured rings, the wide lines.
SOLSTARA_WEB_GOLDEN=${SOLSTARA_WEB_GOLDEN:-1,5,10} \
  nice /usr/bin/python3 tests/web/test_page.py "dist/solstara-2006-invitation-$(head -n1 VERSION)-web.zip" build
echo "run-tests: page checks in Chromium done in $((SECONDS - start)) s"

# ---- Windows: the same tree cross-built, checked under Wine ----------------
start=$SECONDS
bash scripts/test-windows.sh
echo "run-tests: Windows build and Wine checks done in $((SECONDS - start)) s"

# ---- Sanitizers and fuzzing --------------------------------------------------
start=$SECONDS
bash scripts/sanitize.sh
echo "run-tests: sanitizer job done in $((SECONDS - start)) s"
start=$SECONDS
# A fixed seed: the same mutations from run to run for the same tree and
# corpus (only how far they get in 30 s varies); a crash is kept in build-fuzz/.
FUZZ_SEED=1 bash fuzz/run 30
echo "run-tests: fuzz run done in $((SECONDS - start)) s"
