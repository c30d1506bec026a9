# The web prefix's steps, sourced by scripts/deps-prefix.sh web with the
# sources unpacked in $work/src and the prefix staged in $stage.
#
# Every library is compiled file by file with emcc rather than through its
# own build system: libogg's and zlib's CMake scripts fail under emcmake, and
# SDL's configure is some 300 compiler runs (minutes on two cores) for
# answers its source already holds (include/SDL_config_emscripten.h, which
# its SDL_config.h picks on emscripten). So each library is a list of source
# files here, compiled in parallel and archived.
web_cflags=(-O2 -DNDEBUG -w)
mkdir -p "$stage/include" "$stage/lib/pkgconfig"

# compile_archive NAME LIBFILE CFLAGS... -- SOURCES...
compile_archive() {
  local name=$1 lib=$2
  shift 2
  local flags=() srcs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  srcs=("$@")
  log "  $name (${#srcs[@]} files)"
  local obj="$work/obj-$name"
  mkdir -p "$obj"
  # One emcc per core, each compiling its share of the files in a folder of
  # its own (emcc's start-up, not the compiler, is most of a small file's
  # time; names may repeat across SDL's folders).
  local k pids=() failed=0
  for ((k = 0; k < jobs; k++)); do
    local share=() i
    for ((i = k; i < ${#srcs[@]}; i += jobs)); do share+=("${srcs[i]}"); done
    [ ${#share[@]} -gt 0 ] || continue
    mkdir -p "$obj/$k"
    (cd "$obj/$k" && emcc "${web_cflags[@]}" "${flags[@]}" -c "${share[@]}") >"$work/$name.$k.log" 2>&1 &
    pids+=($!)
  done
  for k in "${pids[@]}"; do wait "$k" || failed=1; done
  if [ "$failed" != 0 ]; then
    tail -n 40 "$work/$name".*.log >&2
    exit 1
  fi
  emar rcs "$stage/lib/$lib" "$obj"/*/*.o
}

pc() { # name version extra-cflags libs
  printf 'prefix=%s\nName: %s\nDescription: %s for the web build\nVersion: %s\nCflags: -I${prefix}/include%s\nLibs: %s\n' \
    "$prefix" "$1" "$1" "$2" "${3:+ $3}" "$4" >"$stage/lib/pkgconfig/$1.pc"
}

# zlib: its library files, no examples.
z=$(srcdir zlib)
compile_archive zlib libz.a -- $(cd "$z" && for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
  infback inffast inflate inftrees trees uncompr zutil; do echo "$z/$f.c"; done)
cp "$z/zlib.h" "$z/zconf.h" "$stage/include/"
pc zlib "$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$z/zlib.h")" "" "-L\${prefix}/lib -lz"

# libogg: two files; config_types.h is what its configure writes on any
# platform with stdint.h.
o=$(srcdir libogg)
sed -e 's/@INCLUDE_INTTYPES_H@/0/; s/@INCLUDE_STDINT_H@/1/; s/@INCLUDE_SYS_TYPES_H@/0/' \
  -e 's/@SIZE16@/int16_t/; s/@USIZE16@/uint16_t/; s/@SIZE32@/int32_t/; s/@USIZE32@/uint32_t/' \
  -e 's/@SIZE64@/int64_t/; s/@USIZE64@/uint64_t/' "$o/include/ogg/config_types.h.in" >"$o/include/ogg/config_types.h"
compile_archive libogg libogg.a -I"$o/include" -- "$o/src/bitwise.c" "$o/src/framing.c"
mkdir -p "$stage/include/ogg"
cp "$o"/include/ogg/{ogg.h,os_types.h,config_types.h} "$stage/include/ogg/"
pc ogg 1.3 "" "-L\${prefix}/lib -logg"

# libvorbis: the codec, the file reader and the encoder (the build asks for
# all three); barkmel, psytune and tone are programs of their own.
v=$(srcdir libvorbis)
# Its float-to-sample rounding as on the x86-64 build the native program
# uses (SSE2's, to nearest, ties to even; the generic code rounds ties up):
# the page's mix then equals the native one sample for sample.
sed -i 's|return (int)floor(f+.5);|return (int)rint(f);|' "$v/lib/os.h"
grep -q 'return (int)rint(f);' "$v/lib/os.h" || { echo "deps-prefix: libvorbis's rounding not found in os.h" >&2; exit 1; }
vsrc=()
for f in "$v"/lib/*.c; do
  case "$(basename "$f")" in barkmel.c | psytune.c | tone.c | vorbisfile.c | vorbisenc.c) ;; *) vsrc+=("$f") ;; esac
done
compile_archive libvorbis libvorbis.a -I"$v/include" -I"$v/lib" -I"$stage/include" -- "${vsrc[@]}"
compile_archive libvorbisfile libvorbisfile.a -I"$v/include" -I"$stage/include" -- "$v/lib/vorbisfile.c"
compile_archive libvorbisenc libvorbisenc.a -I"$v/include" -I"$v/lib" -I"$stage/include" -- "$v/lib/vorbisenc.c"
mkdir -p "$stage/include/vorbis"
cp "$v"/include/vorbis/*.h "$stage/include/vorbis/"
pc vorbis 1.3.7 "" "-L\${prefix}/lib -lvorbis -logg"
pc vorbisfile 1.3.7 "" "-L\${prefix}/lib -lvorbisfile -lvorbis -logg"
pc vorbisenc 1.3.7 "" "-L\${prefix}/lib -lvorbisenc -lvorbis -logg"

# SDL2: the core and the emscripten back ends, threads off (the page has
# none), the generic thread stubs in their place.
s=$(srcdir libsdl2)
ssrc=()
for d in . atomic audio cpuinfo dynapi events file haptic joystick libm locale misc power render \
  render/opengles2 render/software sensor stdlib thread timer video video/yuv2rgb \
  audio/disk audio/dummy audio/emscripten filesystem/emscripten haptic/dummy joystick/emscripten \
  loadso/dlopen locale/emscripten misc/emscripten power/emscripten sensor/dummy thread/generic \
  timer/unix video/emscripten; do
  ssrc+=("$s/src/$d"/*.c)
done
compile_archive sdl2 libSDL2.a -I"$s/include" -I"$s/src" -- "${ssrc[@]}"
mkdir -p "$stage/include/SDL2"
cp "$s"/include/*.h "$stage/include/SDL2/"
sdl_version=$(for k in MAJOR MINOR PATCHLEVEL; do sed -n "s/^#define SDL_${k}_VERSION *\([0-9]*\).*/\1/p" "$s/include/SDL_version.h"; done | paste -sd.)
pc sdl2 "$sdl_version" "-I\${prefix}/include/SDL2 -D_REENTRANT" "-L\${prefix}/lib -lSDL2"

# The header-only libraries the Linux build takes from /usr/include.
mkdir -p "$stage/include/stb"
cp /usr/include/stb/stb_image.h /usr/include/stb/stb_image_write.h "$stage/include/stb/"
cp -r /usr/include/nlohmann "$stage/include/"
mkdir -p "$stage/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
printf 'prefix=%s\nName: stb\nDescription: stb single-file libraries (headers)\nVersion: 0\nCflags: -I${prefix}/include/stb\n' \
  "$prefix" >"$stage/lib/pkgconfig/stb.pc"
