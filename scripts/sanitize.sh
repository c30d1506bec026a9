#!/usr/bin/env bash
# The sanitizer job, headless; run-tests.sh calls it after the normal tests.
#
# 1. build-asan/: everything (program, modules, tools, the generators, which
#    write build-asan/data/ under the sanitizers too, and the tests) with
#    AddressSanitizer and UndefinedBehaviorSanitizer; the tests there, then
#    a 30 s run of the demo.
# 2. build-tsan/: only the sound layer's test program with ThreadSanitizer;
#    the music stream replaced over and over while another thread reads the
#    position and seeks, then the layer's own end-of-stream restarts.
# 3. build/ (the normal build): the texture loader's decoder cases under
#    valgrind's memcheck, which sees what ASan cannot: uninitialised bytes
#    that reach a decoded picture (a palette slot a PNG never filled).
#
# Any report (an ASan error, a leak, UBSan, a data race, a memcheck error)
# fails the job.
# Usage: scripts/sanitize.sh [asan|tsan|valgrind]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
what=${1:-all}
jobs=2 # the CI machine's cores
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
# No session bus. With none named, libdbus tries to start one through X11
# (the X11 back end of SDL asks for the bus when video starts, in the tests
# that run on Xvfb or name a display), and on a machine that has none to
# start it loses the buffer it read the failure into: a leak inside libdbus,
# in a frame the fast unwinder cannot name, so it cannot be suppressed by one.
export DBUS_SESSION_BUS_ADDRESS=disabled:
reports='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer|LeakSanitizer has encountered'

fail() {
  echo "sanitize: $*" >&2
  exit 1
}

asan() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLSTARA_SANITIZE=ON -DSOLSTARA_CONTENT=ON >/dev/null
  cmake --build build-asan -j"$jobs" >build-asan/sanitize-build.log 2>&1 ||
    { tail -40 build-asan/sanitize-build.log >&2; fail "the ASan build failed (build-asan/sanitize-build.log)"; }
  # Leaks inside the GL driver and SDL's back ends are theirs, named by frame.
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
  # intercept_tls_get_addr=0: this runtime guesses the bounds of each dynamic
  # TLS block and, for a block that happens to start 16 bytes into a page,
  # reads a header that is not there; the leak check then scans a range from
  # 0x82f and dies ("Tracer caught signal 11"). Blocks stay reachable for the
  # check through each thread's DTV, which is scanned either way.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=23:intercept_tls_get_addr=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Tests that run the real program keep its output in test-scratch/: a
  # report there fails the job even where the test did not look.
  rm -rf build-asan/test-scratch
  # These run in the normal build only: golden frames and benchmarks (their
  # pictures and times are the normal build's), and the pause test, which
  # allows the music clock a frame or two while paused: frames under ASan
  # take longer than that slack. The headless memory test too: ASan keeps
  # freed blocks in its quarantine (up to 256 MB) and so grows by design.
  # The multisampling test asks the software GL for 4 samples, and Mesa's
  # software driver loses its multisample buffers when that context goes (a
  # 1 MB leak in frames of swrast_dri.so that have no names to suppress by;
  # SOLSTARA_SAMPLES=4 on the demo shows the same, unset or 0 does not).
  local skip='Golden|Bench|^Pause\.RealProgramHoldsMusicAndRunningTime$|^Headless\.PlainRunKeepsFlatMemory$'
  skip+='|^Window\.MultisamplingAsAskedAndWithoutWhereRefused$'
  # The renderer back end's drawing tests make a GL ES context, and the
  # software driver keeps about 7 KB of it (strdup and calloc in frames with
  # no names to suppress by) when it goes. They run below with the leak
  # check off and every other check on.
  skip+='|^GlcoreDraw\.'
  (cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 1800 -E "$skip") ||
    fail "tests failed under ASan/UBSan (see above)"
  (cd build-asan && ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" ./test_glcore --gtest_filter='GlcoreDraw.*') ||
    fail "the renderer back end's drawing tests failed under ASan/UBSan (see above)"
  if grep -r -l -E "$reports" build-asan/test-scratch 2>/dev/null; then
    fail "reports in the output of programs the tests ran (files above)"
  fi
  local log=$root/build-asan/sanitize-run.log err=$root/build-asan/sanitize-run.err
  SOLSTARA_CONFIG=20 SOLSTARA_RUN_MS=30000 SOLSTARA_LOG=$log ./build-asan/solstara 2>"$err" ||
    { tail -50 "$err" >&2; fail "the demo run failed"; }
  if grep -E "$reports" "$err" "$log"; then
    fail "reports in the demo run"
  fi
  echo "sanitize: ASan/UBSan: tests and a 30 s demo run with no report"
}

tsan() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLSTARA_TSAN=ON -DSOLSTARA_CONTENT=OFF >/dev/null
  cmake --build build-tsan -j"$jobs" --target test_platform >build-tsan/sanitize-build.log 2>&1 ||
    { tail -40 build-tsan/sanitize-build.log >&2; fail "the TSan build failed (build-tsan/sanitize-build.log)"; }
  local out=$root/build-tsan/sound-race.out
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1" \
    ./test_platform --gtest_filter='SoundLayer.ReplacingTheStreamWhileReadingAndSeekingIsSafe' >"$out" 2>&1) ||
    { tail -60 "$out" >&2; fail "the sound layer's stream replacement under TSan failed"; }
  if grep -E "$reports" "$out"; then
    fail "reports in the TSan run"
  fi
  echo "sanitize: TSan: stream replacement under concurrent position reads and seeks with no report"
}

# The decoder cases only (no GL): their pixels are compared, so a byte the
# decoder left undefined is used in a comparison, which memcheck reports.
loader_valgrind() {
  command -v valgrind >/dev/null || fail "valgrind is not installed (scripts/deps.sh installs it)"
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs" --target test_textures >build/valgrind-build.log 2>&1 ||
    { tail -40 build/valgrind-build.log >&2; fail "the build of test_textures failed (build/valgrind-build.log)"; }
  local out=$root/build/loader-valgrind.out
  (cd build && valgrind --error-exitcode=42 --track-origins=yes --leak-check=full --errors-for-leak-kinds=definite \
    ./test_textures --gtest_filter='TlDecoder.*:DxtBlocks.*:TlLoadFile.*' >"$out" 2>&1) ||
    { tail -60 "$out" >&2; fail "the texture loader's decoder cases under valgrind failed ($out)"; }
  echo "sanitize: valgrind: the texture loader's decoder cases with no report"
}

case $what in
  asan) asan ;;
  tsan) tsan ;;
  valgrind) loader_valgrind ;;
  all) asan; tsan; loader_valgrind ;;
  *) fail "usage: scripts/sanitize.sh [asan|tsan|valgrind]" ;;
esac
