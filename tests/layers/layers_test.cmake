# The layer check (src/check_layers.cmake) on a copy of src/: it passes on
# the engine as it is, and fails, naming the line, on each kind of include
# that breaks the layers.
#   cmake -DSRC=<src> -DWORK=<scratch folder> -P layers_test.cmake
cmake_minimum_required(VERSION 3.20)
set(CHECK ${SRC}/check_layers.cmake)

function(check_copy expect_ok expect_text what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK}/src -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out}${err}")
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}: the check failed:\n${out}${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "${what}: the check passed:\n${out}${err}")
  endif()
  string(FIND "${text}" "${expect_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: no \"${expect_text}\" in:\n${out}${err}")
  endif()
  message(STATUS "${what}: as expected")
endfunction()

function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${SRC} DESTINATION ${WORK})
endfunction()

function(add_line file line)
  file(APPEND ${WORK}/src/${file} "\n${line}\n")
endfunction()

fresh_copy()
check_copy(TRUE "includes go down the layers" "the engine as it is")

fresh_copy()
add_line(parts/part_common.h "#include \"runtime/runtime.h\"")
check_copy(FALSE "parts/part_common.h: #include \"runtime/runtime.h\" goes up or sideways from parts/ to runtime/"
  "an upward include")

fresh_copy()
add_line(glcore/glcore.cpp "#include \"platform/platform.h\"")
check_copy(FALSE "glcore/glcore.cpp: #include \"platform/platform.h\" goes up or sideways from glcore/ to platform/"
  "the renderer back end reaching up")

fresh_copy()
add_line(scene/scene_render.cpp "#include \"interface/interface.h\"")
check_copy(FALSE "scene/scene_render.cpp: #include \"interface/interface.h\" goes up or sideways from scene/ to interface/"
  "a sideways include")

fresh_copy()
add_line(runtime/loading.cpp "#include \"parts/part_math.h\"")
check_copy(FALSE "runtime/loading.cpp: #include \"parts/part_math.h\" is inside parts/, not one of its public headers"
  "another folder's inner header")

fresh_copy()
add_line(textures/textures.cpp "#include \"../runtime/runtime.h\"")
check_copy(FALSE "textures/textures.cpp: #include \"../runtime/runtime.h\" leaves its folder by a relative path"
  "a relative path")

fresh_copy()
add_line(runtime/capture.cpp "#include \"runtime/runtime.h\"")
check_copy(FALSE "runtime/capture.cpp: #include \"runtime/runtime.h\" reaches up to the top of runtime/"
  "a call back up into the start sequence")

fresh_copy()
add_line(formats/timeline_file.cpp "#include \"platform/platform.h\"")
check_copy(FALSE "formats/timeline_file.cpp: #include \"platform/platform.h\" goes up or sideways from formats/ to platform/"
  "the formats reaching up")

fresh_copy()
add_line(formats/glyph_file.cpp "#include <GL/gl.h>")
check_copy(FALSE "formats/glyph_file.cpp: #include <GL/gl.h> is a system header formats/ may not use"
  "GL in the formats")

fresh_copy()
add_line(formats/tga_file.cpp "#include \"TL/tl_api.h\"")
check_copy(FALSE "formats/tga_file.cpp: #include \"TL/tl_api.h\" is an outside module's interface, which formats/ may not use"
  "an outside module in the formats")

fresh_copy()
add_line(formats/tga_file.cpp "#include <SDL.h>")
check_copy(FALSE "formats/tga_file.cpp: #include <SDL.h> is a system header formats/ may not use"
  "the window layer in the formats")

fresh_copy()
file(WRITE ${WORK}/src/extra/extra.cpp "#include \"runtime/runtime.h\"\n")
check_copy(FALSE "extra/: a folder the layers do not know" "a folder outside the layers")

# Nothing to check is a failure, not a pass.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(COPY ${SRC}/layers.cmake DESTINATION ${WORK}/src)
check_copy(FALSE "nothing was checked" "an empty tree")
