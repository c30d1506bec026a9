// The program's entry.
#include "runtime/runtime.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

int main(int argc, char** argv) {
  int rc = runtime_main(argc, argv);
#ifdef __EMSCRIPTEN__
  // In the page main returns as soon as the frame loop is the browser's (the
  // loop tells the page when the run ends); any other return is the end of
  // the program, which the page is told of.
  if (!runtime_web_looping()) EM_ASM({ if (Module.onProgramEnd) Module.onProgramEnd($0); }, rc);
#endif
  return rc;
}
