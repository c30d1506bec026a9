# Building the page with Debian's emscripten (the program as WebAssembly):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DSOLSTARA_WEB_PREFIX=DIR ...
# DIR is the dependency prefix of scripts/deps-prefix.sh web (SDL2, libogg,
# libvorbis, zlib built from Debian's source packages: emscripten's own ports
# download them and cannot be used here). emcc needs NODE_PATH to find its
# node modules (scripts/emscripten-env.sh).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Try-compiles see the toolchain file again but not the cache: pass the prefix on.
if(NOT SOLSTARA_WEB_PREFIX AND DEFINED ENV{SOLSTARA_WEB_PREFIX})
  set(SOLSTARA_WEB_PREFIX $ENV{SOLSTARA_WEB_PREFIX})
endif()
if(SOLSTARA_WEB_PREFIX)
  set(ENV{SOLSTARA_WEB_PREFIX} ${SOLSTARA_WEB_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SOLSTARA_WEB_PREFIX)

# Headers, libraries and packages from emscripten's root and the prefix,
# never from the build machine's /usr.
list(APPEND CMAKE_FIND_ROOT_PATH ${SOLSTARA_WEB_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${SOLSTARA_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
