#!/usr/bin/env bash
# Fault runs: the real program on a broken copy of the bundle, one fault at a
# time, headless, with a short running time. Prints a Markdown table of what
# each run printed and how it ended (docs/fault-runs.md keeps the last one).
# A crash (a signal) is a failure of this script.
set -uo pipefail
cd "$(dirname "$0")/.."
B=build
[ -f $B/data/timeline.cfg ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SOLSTARA_CONFIG=20 SOLSTARA_RUN_MS=1500
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d /tmp/solstara-faults-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
bundle() { rm -rf "$work/b"; mkdir -p "$work/b/modules"; cp $B/solstara "$work/b/"; cp $B/modules/*.so "$work/b/modules/"; cp -r $B/data "$work/b/data"; }
crashed=0
row() { # name, then the command's env/args after the bundle is prepared
  local name=$1; shift
  local out rc last
  out=$( cd / && env "$@" SOLSTARA_LOG="$work/log" timeout 60 "$work/b/solstara" 2>&1 ); rc=$?
  last=$( { echo "$out"; grep -v -E '^\[(init|gl|tl|exit)\]|^\[win\]|^\[cfg\]' "$work/log" 2>/dev/null; } \
    | grep -i -E 'error|not found|refused|cannot|corrupt|missing|hidden|silent|no sound|failed|dropped|stopp' | head -2 | tr '\n' ' ' | cut -c1-150 )
  [ $rc -ge 124 ] && [ $rc -ne 2 ] && crashed=1
  printf '| %s | %s | %s |\n' "$name" "$rc" "${last:-(nothing logged; plays)}"
}
echo "| fault | exit code | what it printed |"
echo "|---|---|---|"
files=$(cd $B/data && ls)
for f in $files; do
  bundle; rm "$work/b/data/$f"; row "missing $f"
done
for f in $files; do
  bundle; size=$(stat -c %s "$work/b/data/$f"); truncate -s $((size / 2)) "$work/b/data/$f"; row "$f cut to half"
done
bundle; row "no audio device" SDL_AUDIODRIVER=nosuchdriver
bundle; row "display refuses the mode (full screen 1600x1200 offscreen)" SOLSTARA_CONFIG=65
cfg="$work/cfg/solstara"; mkdir -p "$cfg"; printf 'flags=0xzz\n\x01\x02garbage' > "$cfg/setup.cfg"
bundle; row "garbled setup settings file" -u SOLSTARA_CONFIG XDG_CONFIG_HOME="$work/cfg"
chmod 000 "$cfg/setup.cfg"
bundle; row "unreadable setup settings file" -u SOLSTARA_CONFIG XDG_CONFIG_HOME="$work/cfg"
chmod 644 "$cfg/setup.cfg"
bundle; chmod -R a-w "$work/b/data"; row "read-only data folder"; chmod -R u+w "$work/b/data"
bundle; rm "$work/b/modules/libkvxcfg.so"; row "missing setup module"
exit $crashed
