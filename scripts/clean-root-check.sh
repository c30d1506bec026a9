#!/usr/bin/env bash
# Plays the Linux release archive where nothing but the archive can supply
# SDL, Vorbis, Ogg or GLU: a minimal Debian root (debootstrap minbase) with
# only the Mesa GL and X client libraries added, kept outside the work tree
# and made once per machine. In it, from a fresh unpack:
#   - ldd of every program, module and bundled library finds everything, each
#     library either in the archive or among the root's base, GL and X ones;
#   - the demo plays a few seconds on an X server (Xvfb, reached through its
#     abstract socket) with exit code 0 and its whole start in the log;
#   - a still frame drawn offscreen (EGL) is written and is not blank.
#   scripts/clean-root-check.sh dist/solstara-2006-invitation-<version>-linux-x86_64.tar.gz
set -euo pipefail
archive=$(realpath "${1:?usage: $0 ARCHIVE.tar.gz}")
root_dir="$(cd "$(dirname "$0")/.." && pwd)"
. "$root_dir/scripts/debian-archive.sh"
cache="${SOLSTARA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/solstara-deps}"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
# GL through Mesa (llvmpipe without a GPU), GLX and EGL, and the X client
# libraries SDL opens for its X11 back end.
extra=libgl1,libopengl0,libglx-mesa0,libgl1-mesa-dri,libegl1,libegl-mesa0,libx11-6,libxext6,libxcursor1,libxi6,libxrandr2,libxss1,libxfixes3,libxrender1
key=$(printf '%s\n' "$codename" "$extra" | sha256sum | cut -c1-12)
root="$cache/clean-root-$codename-$key"
fail() { echo "clean-root-check: FAIL: $*" >&2; exit 1; }

if [ ! -f "$root/.complete" ]; then
  read -r mirror keyring < <(debian_archive) || fail "no Debian archive in the apt sources"
  mkdir -p "$cache"
  tmp=$(mktemp -d "$cache/.clean-root-XXXXXX")
  echo "clean-root-check: making a minimal $codename root (once per machine)"
  debootstrap --variant=minbase ${keyring:+--keyring="$keyring"} --include="$extra" "$codename" "$tmp" "$mirror" \
    >"$tmp.log" 2>&1 || { tail -n 30 "$tmp.log" >&2; fail "debootstrap"; }
  rm -f "$tmp.log"
  touch "$tmp/.complete"
  rm -rf "$root"
  mv "$tmp" "$root"
fi
# The proof only holds if the root cannot supply what the archive bundles.
found=$(find "$root/usr/lib" "$root/lib" -name 'libSDL2*' -o -name 'libvorbis*' -o -name 'libogg*' -o -name 'libGLU*' 2>/dev/null || true)
[ -z "$found" ] || fail "the root has libraries the archive should bring: $found"

viewer=/home/viewer
rm -rf "$root$viewer"
mkdir -p "$root$viewer"
tar -C "$root$viewer" -xzf "$archive"
dir="$viewer/$(basename "$archive" .tar.gz)"
[ -x "$root$dir/solstara" ] || fail "no solstara in the archive's folder"

# Everything below runs in a mount namespace of its own: /proc in the root
# goes away with it.
in_root() {
  unshare --mount --propagation private sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$root" \
    env -i PATH=/usr/bin:/bin HOME="$viewer" "$@"
}

echo "clean-root-check: ldd in the root"
ok=1
while read -r f; do
  out=$(in_root ldd "$f" 2>&1) || true
  if grep -q 'not found' <<<"$out"; then
    echo "$f:" >&2
    grep 'not found' <<<"$out" >&2
    ok=0
  fi
  # Outside the archive only the root's own base, GL and X libraries.
  while read -r soname path; do
    case "$path" in "$dir"/*) continue ;; esac
    case "$soname" in
    linux-vdso.so.* | ld-linux-x86-64.so.* | libc.so.* | libm.so.* | libdl.so.* | libpthread.so.* | librt.so.* | \
      libstdc++.so.* | libgcc_s.so.* | libz.so.* | \
      libGL.so.* | libOpenGL.so.* | libGLX.so.* | libGLdispatch.so.* | libEGL.so.* | \
      libX11.so.* | libX11-xcb.so.* | libxcb.so.* | libXau.so.* | libXdmcp.so.* | libXext.so.* | libbsd.so.* | libmd.so.*) ;;
    *) echo "$f loads $soname from $path, outside the archive" >&2; ok=0 ;;
    esac
  done < <(awk '$2 == "=>" { print $1, $3 }' <<<"$out")
done < <(cd "$root" && find ".$dir" -type f \( -name '*.so*' -o -name solstara -o -name vantrel \) | sed 's|^\.||' | sort)
[ $ok = 1 ] || fail "ldd"
echo "clean-root-check: every program, module and bundled library resolves"

# A private X server on this machine; the root reaches it through its
# abstract socket, which needs no file in the root.
display=""
for n in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

echo "clean-root-check: playing 4 s on X ($display)"
rc=0
in_root env DISPLAY="$display" SDL_AUDIODRIVER=dummy SOLSTARA_CONFIG=20 SOLSTARA_RUN_MS=4000 \
  SOLSTARA_LOG="$viewer/play.log" "$dir/solstara" >"$root$viewer/play.out" 2>&1 || rc=$?
log="$root$viewer/play.log"
[ $rc = 0 ] || { cat "$root$viewer/play.out" "$log" >&2 2>/dev/null; fail "the demo exited with $rc"; }
for line in "[init] --- end" "[tl] ...loaded." "[win] 1024x768 windowed on x11"; do
  grep -qF "$line" "$log" || { cat "$log" >&2; fail "no \"$line\" in the log"; }
done
grep -q '^\[sys\] cannot open' "$log" && { cat "$log" >&2; fail "a module did not open"; }
echo "clean-root-check: played: exit 0, $(wc -l <"$log") log lines, $(grep -c '^\[tm\]\|^\[ife\]' "$log" || true) asset lines"

echo "clean-root-check: a still frame offscreen"
in_root env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$dir/solstara" --shot 98000 --out "$viewer/shot.png" \
  --size 320x240 >"$root$viewer/shot.out" 2>&1 || { cat "$root$viewer/shot.out" >&2; fail "--shot"; }
shot="$root$viewer/shot.png"
[ -s "$shot" ] || fail "no picture written"
# A blank frame compresses to almost nothing.
[ "$(stat -c %s "$shot")" -gt 4000 ] || fail "the still frame is blank"
cp "$shot" "$(dirname "$archive")/clean-root-shot.png"
echo "clean-root-check: PASS ($(dirname "$archive")/clean-root-shot.png)"
