#!/usr/bin/env bash
# Builds the Linux release archive,
# dist/solstara-2006-invitation-<version>-linux-x86_64.tar.gz: the program,
# vantrel, the modules, the data, README.txt for viewers, the licence, and in
# lib/ the shared libraries it needs beyond the base system and the GL and X
# libraries, found through run paths relative to $ORIGIN.
#   scripts/release.sh           the archive (Release build in build-release/)
#   scripts/release.sh --check   then unpacks it into a minimal Debian root that
#                                has only the GL and X client libraries added,
#                                and plays it there (scripts/clean-root-check.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
for a in "$@"; do
  case "$a" in
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
  esac
done
bash scripts/deps.sh release
# SDL from Debian's source, opening its X11, Wayland and sound back ends at
# run time: Debian's own links every one of them.
prefix=$(bash scripts/deps-prefix.sh linux | tail -n1)
version=$(head -n1 VERSION)
name="solstara-2006-invitation-$version-linux-x86_64"
out=build-release

cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DSOLSTARA_TESTS=OFF -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$out" -j"$(nproc)" --target solstara vantrel TL WM kvxcfg pictures music_ogg viewer_readme

stage="dist/$name"
rm -rf "$stage" "dist/$name.tar.gz"
mkdir -p "$stage/modules" "$stage/lib"
cp "$out/solstara" "$out/vantrel" "$stage/"
cp "$out"/modules/*.so "$stage/modules/"
cp -r "$out/data" "$stage/data"
"$out/viewer_readme" linux "$stage/README.txt"
cp LICENSE "$stage/LICENSE"

# What every Linux desktop has: the C and C++ run time, zlib, and the GL and
# X client libraries that belong to its driver and display. Everything else
# the programs and modules load goes into lib/.
system_lib() {
  case "$1" in
  linux-vdso.so.* | ld-linux-x86-64.so.* | libc.so.* | libm.so.* | libdl.so.* | libpthread.so.* | librt.so.* | \
    libstdc++.so.* | libgcc_s.so.* | libz.so.* | \
    libGL.so.* | libOpenGL.so.* | libGLX.so.* | libGLdispatch.so.* | libEGL.so.* | \
    libX11.so.* | libX11-xcb.so.* | libxcb.so.* | libXau.so.* | libXdmcp.so.* | libXext.so.*) return 0 ;;
  esac
  return 1
}
bundle_deps() { # ELF file
  local soname path
  while read -r soname path; do
    system_lib "$soname" && continue
    [ -f "$stage/lib/$soname" ] && continue
    if [ ! -f "$path" ]; then
      echo "release: $1 needs $soname, which this machine does not have" >&2
      exit 1
    fi
    cp -L "$path" "$stage/lib/$soname"
    bundle_deps "$stage/lib/$soname"
  done < <(ldd "$1" | awk '$2 == "=>" { print $1, $3 }')
}
for f in "$stage/solstara" "$stage/vantrel" "$stage"/modules/*.so; do bundle_deps "$f"; done

strip --strip-unneeded "$stage/solstara" "$stage/vantrel" "$stage"/modules/*.so "$stage"/lib/*
# Each object finds what it needs in lib/ from where it lies.
patchelf --set-rpath '$ORIGIN/lib' "$stage/solstara" "$stage/vantrel"
for f in "$stage"/modules/*.so; do patchelf --set-rpath '$ORIGIN/../lib' "$f"; done
for f in "$stage"/lib/*; do patchelf --set-rpath '$ORIGIN' "$f"; done

tar -C dist --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$(git log -1 --format=%ct 2>/dev/null || date +%s)" \
  -czf "dist/$name.tar.gz" "$name"
rm -rf "$stage"
size=$(stat -c %s "dist/$name.tar.gz")
echo "release: dist/$name.tar.gz ($((size / 1024)) KiB)"
if [ $check = 1 ]; then
  bash scripts/clean-root-check.sh "dist/$name.tar.gz"
fi
