#!/usr/bin/env bash
# Runs a Windows program under Wine: CMake's cross-compiling emulator for the
# Windows build's tests, and the runner of the Wine checks.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# A Wine prefix of the project's own, outside the work tree (WINEPREFIX
# overrides it), without Wine's own messages or its offers to install .NET
# and a browser engine. Wine draws only through X: without a DISPLAY the
# program gets an Xvfb of its own. Exits with the program's exit code.
set -euo pipefail
cache="${SOLSTARA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solstara-deps}"
export WINEPREFIX="${WINEPREFIX:-$cache/wine}"
export WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# The Linux tests' drivers mean nothing to the Windows build of SDL.
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One first start at a time makes the prefix; the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || DISPLAY= wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  exec 9>&-
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
# The programs of this build are 64-bit: wine64 where Debian installs it apart.
wine=wine
[ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
exec "$wine" "$@"
