// Temporary definitions for pieces still being written. Each owner removes
// its entries here when the real definitions land.
#include "runtime/loading.h"
#include "scene/scene.h"

#include <GL/gl.h>

// --- runtime/loading
int32_t loading_step = 0;
void loading_sequence() {}
void loading_screen_update() {}
