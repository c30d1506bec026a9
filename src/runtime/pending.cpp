// Temporary definitions for pieces still being written. Each owner removes
// its entries here when the real definitions land.
#include "runtime/loading.h"
#include "scene/scene.h"

#include <GL/gl.h>

