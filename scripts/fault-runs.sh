#!/usr/bin/env bash
# Fault runs: the real program (build/) on a broken copy of the bundle, one
# fault at a time, headless, and a Markdown table of how each run ended and
# what it printed that a clean run does not. docs/fault-runs.md keeps the
# last table (--out writes it there with its header).
#
# Each data file the program reads is missing in turn, then cut to half its
# size. Those runs go through the whole timeline in debug mode (a right-arrow
# press every frame seeks one second on), so the broken asset is also drawn;
# a cut image is refused whole like a missing one, so its run is a short one.
# Then: the music missing or cut short in plain runs, no sound device, no
# display and a display that cannot be opened, displays without GL, the X
# connection lost while playing, the setup dialog's remembered choice garbled
# or unreadable (without SOLSTARA_CONFIG, HOME in a scratch folder), a
# read-only data folder, missing modules, and Ctrl-C or SIGTERM during a still
# frame and a capture (with what they left behind, read by ffprobe).
#
# A row that times out (exit 124) or dies on a signal fails the script; a
# timed-out run's threads are kept (gdb) in its folder under build-faults/.
#
# Usage: scripts/fault-runs.sh [--bundle DIR] [--jobs N] [--short] [--out FILE] [--only REGEX]
#   --bundle  the bundle to break (default build/): solstara, modules/, data/
#   --short   every row a 1.5 s run, no sweep (loading faults only; faster)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
B=$root/build
jobs=2
short=0
out_file=
only=
while [ $# -gt 0 ]; do
  case $1 in
    --bundle) B=$(cd "$2" && pwd); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --short) short=1; shift ;;
    --out) out_file=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: scripts/fault-runs.sh [--bundle DIR] [--jobs N] [--short] [--out FILE] [--only REGEX]" >&2; exit 2 ;;
  esac
done
[ -f "$B/data/timeline.cfg" ] || { echo "fault-runs: $B/data is missing; run scripts/build.sh first" >&2; exit 1; }
limit=${FAULT_TIMEOUT:-60}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SOLSTARA_CONFIG=8 # 800x600 windowed
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME SOLSTARA_DEBUG_KEYS SOLSTARA_LOG
bundle_name=${B#"$root"/}
runs=$root/build-faults
rm -rf "$runs"
mkdir -p "$runs"
work=$(mktemp -d /tmp/solstara-faults-XXXXXX)
chmod 755 "$work" # the rows run as nobody must reach their bundle
# A home of its own: no remembered choice of a real user reaches a run, and
# what libraries keep there (shader cache, sound server cookies) goes with it.
export HOME=$work/home
mkdir -p "$HOME"
cleanup() {
  # Whatever is still running when the script is stopped: programs, X servers.
  local p
  for p in $(cat "$work"/*/pid "$work"/*/xvfb.pid 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Right-arrow presses every 20 ms for 100 s: each frame takes the presses
# due as one and seeks one second on, so every timeline entry (the shortest
# lasts 1.8 s) gets frames however slow the frames are. Each press also takes
# a second off the running time; 290 s of it ends the run after the last
# entry (at 258.5 s) whatever the wall time of the sweep.
sweep_keys=$(seq 20 20 100000 | sed 's/$/:right/' | paste -sd,)
SWEEP=(SOLSTARA_RUN_MS=290000 SOLSTARA_DEBUG_KEYS="$sweep_keys" : -debug)
[ $short = 1 ] && SWEEP=(SOLSTARA_RUN_MS=1500)

# A bundle of its own for a row: hard links to build/, so a row that changes
# a file must first replace its link with a copy (replace_file).
bundle() {
  local dir=$1
  mkdir -p "$dir/b/modules"
  cp -l "$B/solstara" "$dir/b/"
  cp -l "$B"/modules/*.so "$dir/b/modules/"
  cp -rl "$B/data" "$dir/b/data"
}
replace_file() { # path: the same bytes, no longer shared with build/
  cp "$1" "$1.copy" && mv -f "$1.copy" "$1"
}

# run_prog DIR [WRAPPER... --] [VAR=VALUE...] [: ARG...]
# Runs the program from / with its log in DIR/log and output in DIR/out;
# leaves DIR/rc ("exit N", "signal N" or "timeout") and DIR/secs. A small
# parent tells an exit code above 128 (the run-time errors go to 203) from a
# death by a signal, which the shell cannot. No message boxes: nobody clicks.
run_prog() {
  local dir=$1
  shift
  local wrap=() envs=() args=()
  if [[ " $* " == *" -- "* ]]; then
    while [ "$1" != -- ]; do wrap+=("$1"); shift; done
    shift
  fi
  while [ $# -gt 0 ] && [ "$1" != : ]; do envs+=("$1"); shift; done
  [ "${1:-}" = : ] && { shift; args=("$@"); }
  local t0=$EPOCHREALTIME
  (cd / && exec perl -e '
    my ($pid_file, $status_file, @cmd) = @ARGV;
    my $pid = fork() // die "fork: $!";
    if (!$pid) { exec { $cmd[0] } @cmd; print STDERR "cannot run $cmd[0]: $!\n"; exit 127 }
    my ($p, $f);
    open($p, ">", $pid_file) and print $p $pid;
    close $p;
    waitpid($pid, 0);
    my $s = $?;
    open($f, ">", $status_file) and print $f (($s & 127) ? "signal " . ($s & 127) : "exit " . ($s >> 8));' \
    "$dir/pid" "$dir/status" env "${envs[@]}" SOLSTARA_NO_BOXES=1 SOLSTARA_LOG="$dir/log" "${wrap[@]}" "$dir/b/solstara" "${args[@]}") \
    >"$dir/out" 2>&1 </dev/null &
  local parent=$! waited=0
  while kill -0 "$parent" 2>/dev/null; do
    if [ "$waited" -ge $((limit * 10)) ]; then
      # Where it hangs, before it is ended.
      local pid
      pid=$(cat "$dir/pid" 2>/dev/null)
      if [ -n "$pid" ]; then
        command -v gdb >/dev/null &&
          timeout 60 gdb -p "$pid" -batch -ex 'thread apply all bt' >"$dir/hang.txt" 2>&1
        kill -9 "$pid" 2>/dev/null
      fi
      wait "$parent" 2>/dev/null
      echo timeout >"$dir/rc"
      echo "$limit" >"$dir/secs"
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$parent"
  cat "$dir/status" >"$dir/rc" 2>/dev/null || echo "exit ?" >"$dir/rc"
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }' >"$dir/secs"
}

# The lines of a run: output, then log.
lines_of() { cat "$1/out" "$1/log" 2>/dev/null | sed 's/\r$//'; }
# A line as compared: a row's folder named alike in every row, and the
# numbers blanked in the one line that differs from run to run.
norm_awk='{ k = $0; gsub(work "/[0-9]+/", "ROW/", k); if (k ~ /^\[debug\] loop ended/) gsub(/[0-9]+/, "#", k) }'
# The lines of a clean run, as compared: what the rows are compared with.
norm_set() { lines_of "$1" | awk -v work="$work" "$norm_awk { print k }" | sort -u; }

# start_xvfb DIR OPTION...: an X server on a free display, its pid in
# DIR/xvfb.pid; sets disp.
start_xvfb() {
  local dir=$1 n
  shift
  # The server takes a free display from the first one on and writes its
  # number (-displayfd) once it listens; -noreset: a server without clients
  # resets when the demo's display check disconnects, and refuses the window.
  Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$dir/xvfb.num" >/dev/null 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 300); do
    n=$(head -1 "$dir/xvfb.num" 2>/dev/null)
    [ -n "$n" ] && { disp=:$n; return 0; }
    kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || break
    sleep 0.1
  done
  stop_xvfb "$dir"
  return 1
}
stop_xvfb() { # DIR
  [ -f "$1/xvfb.pid" ] && kill "$(cat "$1/xvfb.pid")" 2>/dev/null && wait "$(cat "$1/xvfb.pid")" 2>/dev/null
  rm -f "$1/xvfb.pid"
}

# ---------------------------------------------------------------------------
# The rows: "name|kind|argument". The kinds are handled in row() below.
rows=()
# The files the program reads: from a clean run under strace where there is
# strace, else every file in data/.
data_files=$(cd "$B/data" && ls)
unread=
wrote=
if command -v strace >/dev/null; then
  probe=$work/probe
  bundle "$probe"
  (cd / && SOLSTARA_LOG="$probe/log" SOLSTARA_RUN_MS=300 \
    strace -f -qq -e trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,truncate \
    -o "$probe/trace" "$probe/b/solstara" >/dev/null 2>&1)
  read_files=$(grep -oE "\"($probe/b/)?data/[^\"]*\"" "$probe/trace" | tr -d '"' | sed 's#.*data/##' | sort -u)
  keep=
  for f in $data_files; do
    if grep -qx -F "$f" <<<"$read_files"; then keep+="$f "; else unread+="$f "; fi
  done
  data_files=$keep
  # Anything opened for writing, made, renamed or removed inside data/.
  wrote=$(grep -E "data/" "$probe/trace" | grep -E 'O_WRONLY|O_RDWR|O_CREAT|creat\(|rename|unlink|mkdir|truncate' || true)
fi
for f in $data_files; do rows+=("missing $f|missing|$f"); done
for f in $data_files; do rows+=("$f cut to half its size|cut|$f"); done
rows+=("no data folder|nodata|")
rows+=("music.ogg missing, a plain run (the clock without music)|nomusic|")
rows+=("music.ogg cut to its first 60 KB (about 3 s of music), a plain 8 s run|shortmusic|61440")
rows+=("no display: DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset|nodisplay|")
rows+=("wrong display: DISPLAY names one with no X server, SDL_VIDEODRIVER unset|wrongdisplay|")
rows+=("X connection lost while playing: the X server ends|lostx|server")
rows+=("X connection lost while playing: the window killed (xkill)|lostx|xkill")
rows+=("Ctrl-C (SIGINT) during --shot, while it replays its entry|signal|shot INT")
rows+=("SIGTERM during --shot, while it loads|signal|shotload TERM")
rows+=("Ctrl-C (SIGINT) during --capture, while it writes frames|signal|capture INT")
rows+=("SIGTERM during --capture, while it loads|signal|captureload TERM")
rows+=("no sound device (SDL chooses among its back ends; this machine has no sound card)|nosound|")
rows+=("sound back end that does not exist (SDL_AUDIODRIVER=nosuchdriver)|badsound|")
rows+=("display refuses the mode: full screen 1600x1200 asked (configuration 65) of a 640x480 X screen that has no other mode|smallscreen|")
rows+=("X display without GLX, full screen 1600x1200 asked (configuration 65)|noglx|")
rows+=("video driver without GL (SDL_VIDEODRIVER=dummy)|dummyvideo|")
rows+=("setup settings file garbled (headless, no SOLSTARA_CONFIG)|cfggarbled|")
rows+=("setup settings file unreadable: mode 000, run as nobody (root reads any file)|cfgunreadable|")
rows+=("setup settings file is a folder (headless, no SOLSTARA_CONFIG)|cfgfolder|")
rows+=("data folder read-only: a read-only bind mount (root ignores permission bits)|rodata|")
rows+=("missing modules/libkvxcfg.so (setup module)|nomodule|libkvxcfg.so")
rows+=("missing modules/libTL.so (texture loader)|nomodule|libTL.so")
rows+=("missing modules/libWM.so (window manager module)|nomodule|libWM.so")

row() { # index, name, kind, argument
  local i=$1 name=$2 kind=$3 arg=$4
  local dir
  dir=$work/$(printf '%03d' "$i")
  mkdir -p "$dir"
  bundle "$dir"
  local d=$dir/b/data
  case $kind in
    clean) run_prog "$dir" SOLSTARA_RUN_MS=1500 ;;
    sweep) run_prog "$dir" "${SWEEP[@]}" ;;
    missing)
      rm -f "$d/$arg"
      run_prog "$dir" "${SWEEP[@]}" ;;
    cut)
      local size
      size=$(stat -c %s "$d/$arg")
      replace_file "$d/$arg"
      truncate -s $((size / 2)) "$d/$arg"
      if [[ $arg =~ \.(tga|dds|png|jpg|bmp)$ ]]; then
        run_prog "$dir" SOLSTARA_RUN_MS=1500
      else
        run_prog "$dir" "${SWEEP[@]}"
      fi ;;
    nodata)
      rm -rf "$d"
      run_prog "$dir" SOLSTARA_RUN_MS=1500 ;;
    nomusic)
      rm -f "$d/music.ogg"
      run_prog "$dir" SOLSTARA_RUN_MS=1500 ;;
    shortmusic)
      replace_file "$d/music.ogg"
      truncate -s "$arg" "$d/music.ogg"
      run_prog "$dir" SOLSTARA_RUN_MS=8000 ;;
    nodisplay) run_prog "$dir" -u SDL_VIDEODRIVER SOLSTARA_RUN_MS=1500 ;;
    wrongdisplay)
      local n=69
      while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
      run_prog "$dir" -u SDL_VIDEODRIVER DISPLAY=":$n" SOLSTARA_RUN_MS=1500 ;;
    lostx)
      local disp=
      if start_xvfb "$dir" -screen 0 1024x768x24; then
        # Once the demo plays (its title is on the window), the connection goes.
        (
          for _ in $(seq 1200); do
            id=$(DISPLAY=$disp xdotool search --name "Solstara 2006 Invitation - KORVAX" 2>/dev/null | head -1)
            [ -n "$id" ] && break
            sleep 0.1
          done
          sleep 1
          if [ "$arg" = server ]; then stop_xvfb "$dir"; else DISPLAY=$disp xkill -id "$id" >/dev/null 2>&1; fi
        ) &
        local helper=$!
        run_prog "$dir" DISPLAY="$disp" SDL_VIDEODRIVER=x11 SOLSTARA_CONFIG=16 SOLSTARA_RUN_MS=60000
        # The helper only: a bare wait would wait for the X server as well,
        # which nothing ends after xkill.
        wait "$helper"
        stop_xvfb "$dir"
      else
        echo "no Xvfb" >"$dir/out"; echo - >"$dir/rc"; echo - >"$dir/secs"
      fi ;;
    signal)
      local what=${arg% *} sig=${arg#* } args=() ready
      case $what in
        shot*) args=(--shot 480000 --out "$dir/shot.png" --size 320x240) ;;
        capture*) args=(--capture "$dir/video.mp4" --size 320x240 --fps 10 --to 100000) ;;
      esac
      case $what in
        shot) ready='grep -q "^\[capture\] replaying" "$dir/log"' ;;
        capture) ready='[ "$(stat -c %s "$dir/video.mp4" 2>/dev/null || echo 0)" -gt 20000 ]' ;;
        *) ready='grep -q "^\[ife\] load: " "$dir/log"' ;;
      esac
      (
        for _ in $(seq 1200); do
          eval "$ready" 2>/dev/null && break
          sleep 0.1
        done
        kill -"$sig" "$(cat "$dir/pid")" 2>/dev/null
      ) &
      run_prog "$dir" : "${args[@]}"
      wait
      # What a stopped run left: nothing half written, or a video that plays.
      local f=$dir/video.mp4 secs
      [[ $what == shot* ]] && f=$dir/shot.png
      if [ ! -e "$f" ]; then
        echo "(${f##*/} not written)" >"$dir/note"
      elif secs=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" 2>/dev/null) && [ -n "$secs" ]; then
        printf '(%s kept: ffprobe reads %.1f s of video)\n' "${f##*/}" "$secs" >"$dir/note"
      else
        echo "(${f##*/} left, and ffprobe cannot read it)" >"$dir/note"
      fi ;;
    nosound) run_prog "$dir" -u SDL_AUDIODRIVER SOLSTARA_RUN_MS=1500 ;;
    badsound) run_prog "$dir" SDL_AUDIODRIVER=nosuchdriver SOLSTARA_RUN_MS=1500 ;;
    noglx | smallscreen)
      local opts=(-screen 0 640x480x24) disp=
      [ "$kind" = noglx ] && opts+=(-extension GLX)
      if start_xvfb "$dir" "${opts[@]}"; then
        run_prog "$dir" DISPLAY="$disp" SDL_VIDEODRIVER=x11 SOLSTARA_CONFIG=65 SOLSTARA_RUN_MS=1500
        stop_xvfb "$dir"
      else
        echo "no Xvfb" >"$dir/out"; echo - >"$dir/rc"; echo - >"$dir/secs"
      fi ;;
    dummyvideo) run_prog "$dir" SDL_VIDEODRIVER=dummy SOLSTARA_RUN_MS=1500 ;;
    cfggarbled | cfgunreadable | cfgfolder)
      local home=$dir/home
      mkdir -p "$home/.config/solstara"
      local cfg=$home/.config/solstara/setup.cfg
      case $kind in
        cfggarbled) printf 'flags=0xzz\n\001\002garbage' >"$cfg" ;;
        cfgunreadable) printf 'flags=0x14\n' >"$cfg"; chmod 000 "$cfg" ;;
        cfgfolder) mkdir "$cfg" ;;
      esac
      if [ "$kind" = cfgunreadable ]; then
        # The permission bits count only for a user other than root.
        chmod -R a+rX "$dir/b" "$home"
        chmod 000 "$cfg"
        chmod 777 "$dir"
        run_prog "$dir" setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
          -u SOLSTARA_CONFIG HOME="$home" SOLSTARA_RUN_MS=1500
      else
        run_prog "$dir" -u SOLSTARA_CONFIG HOME="$home" SOLSTARA_RUN_MS=1500
      fi ;;
    rodata)
      run_prog "$dir" unshare -m sh -c 'mount --bind -o ro "$0/data" "$0/data" && exec "$@"' "$dir/b" -- \
        SOLSTARA_RUN_MS=1500 ;;
    nomodule)
      rm -f "$dir/b/modules/$arg"
      run_prog "$dir" SOLSTARA_RUN_MS=1500 ;;
  esac
}

# The clean runs first: what they print is what a fault row is compared with.
row 0 "no fault" clean ""
row 1 "no fault, the whole timeline in debug mode" sweep ""
norm_set "$work/000" >"$work/base"
norm_set "$work/001" >"$work/sweep-base"

# The program's own lines: its output without what libraries print there
# (what a person sees first), then its debug log; without the listings
# (extensions, memory) and the flags line (a row's configuration is in its
# name).
own_lines() {
  { grep -v -E '^ALSA lib |shader cache|^MESA|^libEGL|^glx: ' "$1/out" 2>/dev/null
    cat "$1/log" 2>/dev/null
  } | sed 's/\r$//' | grep -v -E '^\[gl\] - |^\[mem\] |^\[cfg\] flags from SOLSTARA_CONFIG'
}
cell() { # the first lines of a row that the clean run of its kind does not print
  local dir=$1 against=$2 kind=$3
  local text
  text=$({ cat "$dir/note" 2>/dev/null; own_lines "$dir"; } | awk -v work="$work" "NR == FNR { base[\$0] = 1; next } $norm_awk"'
      NF && !(k in base) && !seen[$0]++' "$against" - |
    head -3 | sed "s#$work/[0-9]*/#(row folder)/#g" | cut -c1-220 | sed 's/\\/\\\\/g; s/|/\\|/g; s/`/\\`/g' |
    awk 'BEGIN { ORS = "" } { if (NR > 1) print "<br>"; print }')
  if [ -n "$text" ]; then
    printf '%s' "$text"
  else
    case $kind in
      rodata) printf '(nothing a clean run does not print: the program writes nothing into data/)' ;;
      cut) printf '(nothing a clean run does not print: the half that is left reads as a shorter file)' ;;
      *) printf '(nothing a clean run does not print)' ;;
    esac
  fi
}

i=2
declare -A row_name row_kind
for r in "${rows[@]}"; do
  IFS='|' read -r name kind arg <<<"$r"
  if [ -n "$only" ] && ! grep -qE "$only" <<<"$name"; then continue; fi
  row_name[$i]=$name
  row_kind[$i]=$kind
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  row "$i" "$name" "$kind" "$arg" &
  i=$((i + 1))
done
wait

failed=0
table() {
  echo "| fault | exit | s | ending | what it printed (lines a clean run does not print) |"
  echo "|---|---|---|---|---|"
  local n dir rc secs ending against
  for ((n = 0; n < i; n++)); do
    dir=$work/$(printf '%03d' "$n")
    [ -d "$dir" ] || continue
    rc=$(cat "$dir/rc" 2>/dev/null || echo -)
    secs=$(cat "$dir/secs" 2>/dev/null || echo -)
    case $rc in
      "exit 0") ending="ends normally" ;;
      exit*) ending="stops" ;;
      timeout) ending="**timed out** after ${limit} s"; failed=1 ;;
      signal*) ending="**crashed** ($rc)"; failed=1 ;;
      *) ending="not run" ;;
    esac
    rc=${rc#exit }
    # The run's output and log stay for reading.
    mkdir -p "$runs/$(printf '%03d' "$n")"
    for f in out log rc secs hang.txt; do
      [ -f "$dir/$f" ] && cp "$dir/$f" "$runs/$(printf '%03d' "$n")/"
    done
    if [ "$n" -le 1 ]; then
      [ "$n" = 0 ] && printf '| no fault (1.5 s) | %s | %s | %s | %s |\n' "$rc" "$secs" "$ending" "(the lines the rows below are compared with)"
      [ "$n" = 1 ] && [ $short = 0 ] && printf '| no fault, whole timeline (debug mode) | %s | %s | %s | %s |\n' "$rc" "$secs" "$ending" "(the same for the swept rows)"
      continue
    fi
    case ${row_kind[$n]} in missing | cut) against=$work/sweep-base ;; *) against=$work/base ;; esac
    printf '| %s | %s | %s | %s | %s |\n' "${row_name[$n]}" "$rc" "$secs" "$ending" "$(cell "$dir" "$against" "${row_kind[$n]}")"
    echo "${row_name[$n]}" >"$runs/$(printf '%03d' "$n")/name"
  done
}
result=$(table)
# table ran in a subshell: look for the failures again.
grep -q -E '\*\*(timed out|crashed)' <<<"$result" && failed=1
printf '%s\n' "$result"

if [ -n "$out_file" ]; then
  {
    echo "# Fault runs"
    echo
    echo "Made by \`scripts/fault-runs.sh --bundle ${bundle_name}\` on $(date -u '+%Y-%m-%d %H:%M UTC'), the tree at"
    echo "commit $(git rev-parse --short HEAD 2>/dev/null), on $(uname -sm), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')),"
    echo "$(free -g | awk '/Mem:/ { print $2 }') GiB; Mesa's software renderer; two rows at a time; as root."
    echo
    [ $short = 1 ] && echo "**Short run (--short): every row ran for 1.5 s, nothing was swept.**" && echo
    [ -n "$only" ] && echo "**Only the rows whose names match \`$only\` (--only).**" && echo
    echo "Each row runs the program on its own copy of the bundle with one fault, from /,"
    echo "on SDL's offscreen video and dummy sound drivers and configuration 8 (800x600"
    echo "windowed) unless the row says otherwise. Missing files and cut files other than"
    echo "images: the whole timeline in debug mode (\`-debug\`, a right-arrow press every"
    echo "frame, so every part is drawn with the broken asset). Other rows (a cut image is"
    echo "refused whole, as a missing one is): \`SOLSTARA_RUN_MS=1500\`. \"s\" is the run's wall"
    echo "time, loading included. The last column holds the lines of debug log and output"
    echo "that the clean run of the same kind does not print (numbers aside; the extension"
    echo "and memory listings and what the sound and GL libraries print left out), at most"
    echo "three. Timed-out runs and crashes fail the script."
    echo
    if [ -n "$unread" ]; then
      echo "Files in the bundle's data/ that the program never opens (left over from older"
      echo "builds of the data; no rows): $unread"
      echo
    fi
    if command -v strace >/dev/null; then
      if [ -z "$wrote" ]; then
        echo "The program never writes into data/: in a clean run under strace it opens"
        echo "nothing there for writing and makes, renames or removes nothing there."
      else
        echo "Writes into data/ seen under strace:"
        echo '```'
        echo "$wrote"
        echo '```'
      fi
      echo
    fi
    printf '%s\n' "$result"
  } >"$out_file"
fi
exit $failed
