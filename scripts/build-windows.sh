#!/usr/bin/env bash
# Builds the demo for 64-bit Windows from this tree, on Debian, and writes
# dist/solstara-2006-invitation-<version>-windows-x64.zip.
#   scripts/build-windows.sh           the release archive
#   scripts/build-windows.sh --tests   also the loaders' tests (for the Wine checks)
# Steps: the packages (scripts/deps.sh windows); the dependency prefix, built
# once per machine from Debian's source packages (scripts/deps-prefix.sh);
# data/ from the Linux build (the generators' bytes are the same everywhere);
# the cross-build in build-windows/; the zip, whose folder stays unpacked in
# build-windows/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
for a in "$@"; do
  case "$a" in
  --tests) tests=ON ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
  esac
done
root=$(pwd)
bash scripts/deps.sh windows
prefix=$(bash scripts/deps-prefix.sh windows | tail -n1)
version=$(head -n1 VERSION)
name="solstara-2006-invitation-$version-windows-x64"
out=build-windows

# The data, as the Linux build generates it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pictures music_ogg viewer_readme

cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DSOLSTARA_WIN_PREFIX="$prefix" \
  -DSOLSTARA_TESTS=$tests >/dev/null
targets=(solstara vantrel TL WM kvxcfg)
[ $tests = ON ] && targets+=(test_loaders)
cmake --build "$out" -j"$(nproc)" --target "${targets[@]}"
rm -rf "$out/data"
cp -r build/data "$out/data"

# The DLLs the programs and modules import that come from the prefix, and
# theirs in turn; everything else they import must be Windows' own.
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
system_dll() {
  case "${1,,}" in
  kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
    opengl32.dll | glu32.dll | winmm.dll | imm32.dll | version.dll | setupapi.dll | msvcrt.dll | \
    comdlg32.dll | winspool.drv | uuid.dll | cfgmgr32.dll | hid.dll | api-ms-win-*) return 0 ;;
  esac
  return 1
}
binaries=("$out/solstara.exe" "$out/vantrel.exe" "$out"/modules/*.dll)
declare -A bundled=()
queue=("${binaries[@]}")
while [ ${#queue[@]} -gt 0 ]; do
  f=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(imports "$f"); do
    [ -n "${bundled[${dll,,}]:-}" ] && continue
    if [ -f "$prefix/bin/$dll" ]; then
      cp "$prefix/bin/$dll" "$out/$dll"
      bundled[${dll,,}]=$dll
      queue+=("$prefix/bin/$dll")
    elif ! system_dll "$dll"; then
      echo "build-windows: $f needs $dll, which is neither built here nor part of Windows" >&2
      exit 1
    fi
  done
done

# The archive: one folder with everything a viewer needs. The folder stays
# in build-windows/package/ for the Wine checks, which run what ships.
mkdir -p dist "$out/package"
stage="$out/package/$name"
rm -rf "$out/package"/* "dist/$name.zip"
mkdir -p "$stage/modules"
cp "$out/solstara.exe" "$out/vantrel.exe" "$stage/"
cp "$out"/modules/*.dll "$stage/modules/"
for dll in "${bundled[@]}"; do cp "$out/$dll" "$stage/"; done
cp -r "$out/data" "$stage/data"
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/modules/*.dll
build/viewer_readme windows "$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
(cd "$out/package" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$root/dist/$name.zip")
size=$(stat -c %s "dist/$name.zip")
echo "build-windows: dist/$name.zip ($((size / 1024)) KiB; DLLs beside the program: ${bundled[*]})"
