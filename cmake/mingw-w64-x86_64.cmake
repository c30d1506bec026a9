# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers. The
# posix-thread variants: std::thread and std::mutex need them.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSOLSTARA_WIN_PREFIX=DIR ...
# DIR is the dependency prefix of scripts/deps-prefix.sh windows (SDL2,
# libogg, libvorbis, zlib, GoogleTest built from Debian's source packages).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SOLSTARA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SOLSTARA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SOLSTARA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SOLSTARA_MINGW_TRIPLE}-windres)

# Try-compiles see the toolchain file again but not the cache: pass the prefix on.
if(NOT SOLSTARA_WIN_PREFIX AND DEFINED ENV{SOLSTARA_WIN_PREFIX})
  set(SOLSTARA_WIN_PREFIX $ENV{SOLSTARA_WIN_PREFIX})
endif()
if(SOLSTARA_WIN_PREFIX)
  set(ENV{SOLSTARA_WIN_PREFIX} ${SOLSTARA_WIN_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SOLSTARA_WIN_PREFIX)

# Headers and libraries come from the compilers' own root and the prefix,
# never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${SOLSTARA_MINGW_TRIPLE} ${SOLSTARA_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${SOLSTARA_WIN_PREFIX}/lib/pkgconfig:${SOLSTARA_WIN_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The C++ run time and the thread library linked in, so that the programs
# and DLLs need no compiler DLLs beside them. At the end of every link line,
# after the libraries that call into them.
set(SOLSTARA_MINGW_RUNTIME "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
# In the cache: a project that sets the platform's list again leaves it alone.
set(SOLSTARA_WIN_LIBS "${SOLSTARA_MINGW_RUNTIME} -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32")
set(CMAKE_C_STANDARD_LIBRARIES "${SOLSTARA_WIN_LIBS}" CACHE STRING "Libraries linked into every C program and DLL")
set(CMAKE_CXX_STANDARD_LIBRARIES "${SOLSTARA_WIN_LIBS}" CACHE STRING "Libraries linked into every C++ program and DLL")

# Test programs, and anything else CMake runs of the target's, run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
