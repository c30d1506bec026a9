# The engine's layers, bottom up: the folders of src/ and which folders each
# may include and link. src/CMakeLists.txt builds the libraries from it and
# check_layers.cmake checks every #include against it.
#
#   formats, glcore <- platform <- textures <- interface, scene <- assets <- parts <- runtime
#
# formats holds the demo's file formats without GL and without the platform:
# the engine, the tools and the content generators read and write files with
# it. glcore is the renderer back end over GL ES 3 that the engine's GL calls
# land on when SOLSTARA_GLCORE is on; it knows nothing of the engine.
set(ENGINE_LAYERS formats glcore platform textures interface scene assets parts runtime)
set(LAYER_formats "")
set(LAYER_glcore "")
set(LAYER_platform glcore formats)
set(LAYER_textures platform formats)
set(LAYER_interface textures platform formats)
set(LAYER_scene textures platform formats)
set(LAYER_assets interface scene textures platform formats)
set(LAYER_parts assets interface scene textures platform formats)
set(LAYER_runtime parts assets interface scene textures platform formats)

# The headers each folder shows the folders above it; the rest stay inside.
set(PUBLIC_formats timeline_file.h glyph_file.h tga_file.h picture_file.h ogg_reader.h)
set(PUBLIC_glcore glcore.h)
set(PUBLIC_platform platform.h sound.h)
set(PUBLIC_textures textures.h)
set(PUBLIC_interface interface.h)
set(PUBLIC_scene scene.h)
set(PUBLIC_assets assets.h)
set(PUBLIC_parts parts.h font.h text.h)
set(PUBLIC_runtime runtime.h frame.h clock.h timeline.h datacheck.h)

# A folder's top: headers that, inside their folder, only the files named
# with them include. The runtime's start sequence calls the frame, capture,
# loading and the rest; none of them calls back up into it.
set(TOP_runtime runtime.h)
set(TOP_USERS_runtime runtime.cpp main.cpp)

# System headers a folder may not include (a regular expression on the name
# between < >): the formats stay free of GL, of the window and of the
# outside modules, so that tools and generators can build on them alone.
set(NO_SYSTEM_formats "^(GL|GLES[0-9]*|EGL|KHR)/|^SDL|^gl[a-z0-9_]*\\.h$|^emscripten")

# The outside modules' interface headers the engine binds to (the modules
# stand apart: nothing else of theirs is reachable).
set(MODULE_API_HEADERS TL/tl_api.h kvxcfg/kvxcfg_api.h)
set(LAYERS_WITHOUT_MODULES formats)
