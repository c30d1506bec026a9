#!/usr/bin/env bash
# The Windows build's checks under Wine, after the Linux build and its tests
# (run-tests.sh's Windows section):
#   - the cross-build with the loaders' tests (scripts/build-windows.sh --tests);
#   - those tests as a Windows program, through CTest and Wine;
#   - tests/windows against the packaged Windows folder: it plays with the
#     Linux build's log, its stills match the golden frames, and a missing
#     module or data file gets the Linux build's messages and exit codes.
# One Xvfb and one Wine server serve every run; both stop at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh --tests
version=$(head -n1 VERSION)
bundle="$(pwd)/build-windows/package/solstara-2006-invitation-$version-windows-x64"

display=""
for n in $(seq 70 99); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "test-windows: no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cache="${SOLSTARA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solstara-deps}"
export WINEPREFIX="${WINEPREFIX:-$cache/wine}" DISPLAY="$display"
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
# One server that outlives each run, and Wine's own services started by a
# first run that keeps them off our output: they live as long as the server,
# and a test runner waits for every process that holds its output.
# The prefix first (once per machine, by wine-run.sh): the server lives in
# its folder, and on a new machine there is none yet.
bash scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p
bash scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1

(cd build-windows && ctest --output-on-failure --timeout 1800)
export SOLSTARA_WINDOWS_BUNDLE="$bundle"
(cd build && ctest --output-on-failure -j2 --timeout 3600 -R '^Wine\.')
