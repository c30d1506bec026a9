// Temporary definitions for pieces still being written. Each owner removes
// its entries here when the real definitions land.
#include "parts/font.h"
#include "runtime/loading.h"
#include "scene/scene.h"
#include "textures/textures.h"

#include <GL/gl.h>

// --- parts/font
void font_init_table() {}
// --- textures
void tm_start() {}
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
// --- runtime/timeline
#include "runtime/timeline.h"
TTimeLine* timeline = nullptr;
int32_t timeline_count = 0;
void timeline_load(const char*) {}
int32_t timeline_lookup(int32_t) { return -1; }
void part_dispatch(const TTimeLine&) {}
// --- runtime/music
#include "runtime/music.h"
int32_t sound_start(uint16_t, void*) { return 0; }
int32_t music_add(const char*) { return 0; }
bool music_play(int32_t) { return false; }
uint32_t music_position() { return 0; }
void music_seek(uint32_t) {}
void sound_stop() {}
