#!/usr/bin/env bash
# Builds the demo as a web page from this tree, on Debian, and writes
# dist/solstara-2006-invitation-<version>-web.zip: one folder with index.html,
# the program as WebAssembly (solstara.js, solstara.wasm) and its data
# package (solstara.data, solstara-data.js).
# Steps: the packages (scripts/deps.sh web); the dependency prefix, built once
# per machine from Debian's source packages (scripts/deps-prefix.sh web);
# data/ from the Linux build (the generators' bytes are the same everywhere);
# the emscripten build in build-web/; the zip, whose folder stays unpacked in
# build-web/page/.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }
root=$(pwd)
bash scripts/deps.sh web
. scripts/emscripten-env.sh
prefix=$(bash scripts/deps-prefix.sh web | tail -n1)
version=$(head -n1 VERSION)
name="solstara-2006-invitation-$version-web"
out=build-web

# The data, as the Linux build generates it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pictures music_ogg

# A prefix built again (new sources, compiler or recipe) has a new folder;
# a build folder configured on an older one keeps that one's libraries in
# its cache: it starts afresh.
if [ -f "$out/CMakeCache.txt" ] &&
  grep -o "$(dirname "$prefix")/web-[0-9a-f]*" "$out/CMakeCache.txt" | grep -qvx "$prefix"; then
  echo "build-web: $out was configured on another web prefix; starting it afresh"
  rm -rf "$out"
fi
# ccache keeps emcc's objects too: a fresh clone on this machine (CI's)
# compiles again only what changed (paths taken relative to the tree).
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/emscripten.cmake" -DSOLSTARA_WEB_PREFIX="$prefix" >/dev/null
cmake --build "$out" -j"$(nproc)" --target solstara

stage="$out/page/$name"
rm -rf "$out/page"
mkdir -p "$stage" dist
cp web/index.html "$out/solstara.js" "$out/solstara.wasm" "$stage/"
cp LICENSE "$stage/LICENSE.txt"
# The data folder as one package the page downloads (with its progress) and
# mounts at /data before the program starts.
python3 /usr/share/emscripten/tools/file_packager.py "$stage/solstara.data" --preload "build/data@/data" \
  --js-output="$stage/solstara-data.js" --no-node >/dev/null
rm -f "dist/$name.zip"
(cd "$out/page" && zip -qr -X "$root/dist/$name.zip" "$name")
echo "build-web: dist/$name.zip ($(du -k "dist/$name.zip" | cut -f1) KiB)"
