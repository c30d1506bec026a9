// The loading sequence: every asset of the demo, in one fixed order, with a
// progress screen drawn between the loads. Nothing is loaded after it.
#include "runtime/loading.h"

#include "assets/assets.h"
#include "interface/interface.h"
#include "parts/font.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "runtime/window.h"
#include "scene/scene.h"
#include "textures/textures.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

int32_t loading_step = 0;

namespace {
constexpr int32_t PARTICLE_POOL = 5000;
constexpr const char* DATA = "data";

// Escape or a close removes the window and its GL context, and a failed
// window creation leaves none. Loading on without one would upload into
// nothing (and GLU's mipmap builder reads a null version string), so the
// sequence stops there; the main loop does not start either way.
bool gl_alive() {
  if (SDL_GL_GetCurrentContext()) return true;
  static bool told = false;
  if (!told) sys_log("[load] no GL context (the window is gone): the remaining assets are not loaded");
  told = true;
  return false;
}

bool load_layer_set(const DataAsset& a) {
  if (!gl_alive()) return false;
  ife_load(*a.layers, a.file, DATA);
  // The loading screen draws its own layers: a step from the next set on.
  if (a.layers != &loading_layers) loading_screen_update();
  return true;
}

void set_burst(const DataAsset& a, bool on) {
  VTL_SCENE& s = *a.scene;
  if (s.objects && s.objectcount > a.burst_object)
    s.objects[a.burst_object].particledata.particleenabled = on ? 1 : 0;
  else
    sys_log(std::string("[load] ") + a.file + " has no object " + std::to_string(a.burst_object) +
            ": no particle burst");
}

// A scene with its textures: load, step, textures, step; then its particle
// pool. False when the window is gone.
bool load_scene(const DataAsset& a) {
  if (!gl_alive()) return false;
  vtl_loadscene(*a.scene, a.file);
  if (a.scene_textures) {
    loading_screen_update();
    if (!gl_alive()) return false;
    if (a.burst_object >= 0) set_burst(a, true);
    vtl_loadscenetextures(*a.scene, DATA);
    loading_screen_update();
    if (a.burst_object >= 0) set_burst(a, false);
    if (!gl_alive()) return false;
  }
  if (a.particles) vtl_initparticles(*a.scene, PARTICLE_POOL);
  return true;
}

bool load_texture(const DataAsset& a) {
  if (!gl_alive()) return false;
  *a.texture = tm_load(a.file, a.mode);
  loading_screen_update();
  return true;
}

// A step after the last image, then the glyph set with its own steps.
bool load_glyphs(const DataAsset& a) {
  loading_screen_update();
  if (!gl_alive()) return false;
  font_load_glyphs(a.file, loading_screen_update);
  return true;
}
} // namespace

double loading_screen_time(int32_t step) { return step * 999.0 / LOADING_UPDATES; }

void loading_screen_update() {
  runtime_stop_if_signalled("while loading"); // a long load stops on Ctrl-C, not after it
  loading_step++;
  float t = static_cast<float>(loading_screen_time(loading_step));
  for (int k = 0; k < 2; k++) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ife_draw(loading_layers, t);
    // A close or Escape now is kept by the window (window_done), and the
    // start sequence ends the run before its first frame.
    frame_present();
  }
}

// The loading table kind by kind, each in table order: layer sets, scenes,
// textures, the glyph set. The timeline and the music are the start
// sequence's.
void loading_sequence() {
  if (!gl_alive()) return;
  const std::vector<DataAsset>& table = data_assets();
  for (const DataAsset& a : table)
    if (a.kind == DataAsset::Layers && !load_layer_set(a)) return;
  for (const DataAsset& a : table)
    if (a.kind == DataAsset::Scene && !load_scene(a)) return;
  // Borrowed cameras once every scene is in, lenders included.
  for (const DataAsset& a : table)
    if (a.kind == DataAsset::Scene && a.camera_from) {
      loading_drop_camera(*a.scene);
      loading_share_camera(*a.scene, *a.camera_from);
    }
  for (const DataAsset& a : table)
    if (a.kind == DataAsset::Texture && !load_texture(a)) return;
  for (const DataAsset& a : table)
    if (a.kind == DataAsset::Glyphs && !load_glyphs(a)) return;
}

void loading_drop_camera(VTL_SCENE& s) {
  // A borrower's own camera keys are never used: given back before it takes
  // the lender's, so nothing is left that nothing points at.
  SYS_MemFree(&s.camerapositions);
  SYS_MemFree(&s.cameratargets);
  std::free(s.camerapositionease);
  std::free(s.cameratargetease);
  s.camerapositionease = s.cameratargetease = nullptr;
  s.camerapositioncount = s.cameratargetcount = 0;
}

void loading_share_camera(VTL_SCENE& to, const VTL_SCENE& from) {
  // The same arrays, not copies, so `to` follows `from`'s keys (the arrays
  // stay `from`'s).
  to.camerafov = from.camerafov;
  to.cameranear = from.cameranear;
  to.camerafar = from.camerafar;
  to.camerapositioncount = from.camerapositioncount;
  to.cameratargetcount = from.cameratargetcount;
  to.camerapositions = from.camerapositions;
  to.cameratargets = from.cameratargets;
  to.camerapositionease = from.camerapositionease;
  to.cameratargetease = from.cameratargetease;
}
