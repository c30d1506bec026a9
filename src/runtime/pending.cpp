// Temporary definitions for pieces still being written. Each owner removes
// its entries here when the real definitions land.
#include "runtime/loading.h"
#include "scene/scene.h"

#include <GL/gl.h>

// --- scene
bool vtl_anisotropy = true;
void vtl_clear() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClear(GL_STENCIL_BUFFER_BIT);
}
// --- runtime/loading
int32_t loading_step = 0;
void loading_sequence() {}
void loading_screen_update() {}
