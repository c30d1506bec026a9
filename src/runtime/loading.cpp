// The loading sequence: every asset of the demo, in one fixed order, with a
// progress screen drawn between the loads. Nothing is loaded after it.
#include "runtime/loading.h"

#include "interface/interface.h"
#include "parts/font.h"
#include "platform/platform.h"
#include "runtime/assets.h"
#include "runtime/runtime.h"
#include "runtime/window.h"
#include "scene/scene.h"
#include "textures/textures.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

int32_t loading_step = 0;

ife_interface loading_layers, frame_layers, part1_layers, viz_blur_layers, fug_blur_layers, white_layers,
    part3space_layers, twirl_layers, part3dooronly_layers, part2a_layers, part2b_layers, part2blur_layers,
    grid_layers, day_layers, part4grid_layers, part4_layers, flash_layers, part3space2_layers, part6post_layers,
    part6pre_layers, part5_layers, flashout_layers, night_layers, a01_layers, a03_layers, endpart_layers,
    creds_layers;

VTL_SCENE part1_scene, part2a_scene, part2b_scene, kockak_scene, part1b_scene, part3_scene, part4_scene,
    part6_scene, part3crashed_scene, areena_scene, areenanight_scene, part5_scene;

int32_t envflare_texture, upper_texture, bottom_texture, kockaoldal_texture;
int32_t poster_textures[POSTER_COUNT];

const std::vector<DataAsset>& data_assets() {
  using A = DataAsset;
  static const std::vector<DataAsset> table = [] {
    std::vector<DataAsset> t;
    auto layers = [&](ife_interface* set, const char* file) { t.push_back({.kind = A::Layers, .file = file, .layers = set}); };
    auto scene = [&](VTL_SCENE* s, const char* file, bool particles = false) {
      t.push_back({.kind = A::Scene, .file = file, .scene = s, .scene_textures = true, .particles = particles});
    };
    auto texture = [&](int32_t* h, const char* file, int32_t mode) {
      t.push_back({.kind = A::Texture, .file = file, .texture = h, .mode = mode});
    };
    layers(&loading_layers, "data\\loading.ife");
    layers(&frame_layers, "data\\frame.ife");
    layers(&part1_layers, "data\\part1.ife");
    layers(&viz_blur_layers, "data\\viz_blur.ife");
    layers(&fug_blur_layers, "data\\fug_blur.ife");
    layers(&white_layers, "data\\white.ife");
    layers(&part3space_layers, "data\\part3space.ife");
    layers(&twirl_layers, "data\\twirl.ife");
    layers(&part3dooronly_layers, "data\\part3dooronly.ife");
    layers(&part2a_layers, "data\\part2a.ife");
    layers(&part2b_layers, "data\\part2b.ife");
    layers(&part2blur_layers, "data\\part2blur.ife");
    layers(&grid_layers, "data\\grid.ife");
    layers(&day_layers, "data\\day.ife");
    layers(&part4grid_layers, "data\\part4grid.ife");
    layers(&part4_layers, "data\\part4.ife");
    layers(&flash_layers, "data\\flash.ife");
    layers(&part3space2_layers, "data\\part3space2.ife");
    layers(&part6post_layers, "data\\part6post.ife");
    layers(&part6pre_layers, "data\\part6pre.ife");
    layers(&part5_layers, "data\\part5.ife");
    layers(&flashout_layers, "data\\flashout.ife");
    layers(&night_layers, "data\\night.ife");
    layers(&a01_layers, "data\\a01.ife");
    layers(&a03_layers, "data\\a03.ife");
    layers(&endpart_layers, "data\\endpart.ife");
    layers(&creds_layers, "data\\creds.ife");
    scene(&part1_scene, "data/part1.vtl");
    scene(&part2a_scene, "data/part2a.vtl");
    scene(&part2b_scene, "data/part2b.vtl");
    // The cubes: no textures of their own, drawn with part2b's camera.
    t.push_back({.kind = A::Scene, .file = "data/kockak.vtl", .scene = &kockak_scene, .camera_from = &part2b_scene});
    scene(&part1b_scene, "data/part1b.vtl");
    scene(&part3_scene, "data/part3.vtl", true);
    scene(&part4_scene, "data/part4.vtl", true);
    t.back().burst_object = 2;
    scene(&part6_scene, "data/part6.vtl");
    scene(&part3crashed_scene, "data/part3crashed.vtl", true);
    scene(&areena_scene, "data/areena.vtl", true);
    scene(&areenanight_scene, "data/areenanight.vtl", true);
    scene(&part5_scene, "data/part5.vtl", true);
    texture(&envflare_texture, "data\\envflare.tga", 1);
    texture(&upper_texture, "data\\upper.tga", 3);
    texture(&bottom_texture, "data\\bottom.tga", 3);
    texture(&kockaoldal_texture, "data\\kockaoldal.tga", 3);
    static const char* const posters[POSTER_COUNT] = {
        "data\\poster0.tga",  "data\\poster1.tga",  "data\\poster2.tga",  "data\\poster3.tga",  "data\\poster4.tga",
        "data\\poster5.tga",  "data\\poster6.tga",  "data\\poster7.tga",  "data\\poster8.tga",  "data\\poster9.tga",
        "data\\poster10.tga", "data\\poster11.tga", "data\\poster12.tga", "data\\poster13.tga", "data\\poster14.tga",
        "data\\poster15.tga", "data\\poster16.tga", "data\\poster17.tga"};
    for (int i = 0; i < POSTER_COUNT; i++) texture(&poster_textures[i], posters[i], 3);
    t.push_back({.kind = A::Glyphs, .file = "data\\fonts.dat"});
    t.push_back({.kind = A::Timeline, .file = "data\\timeline.cfg"});
    t.push_back({.kind = A::Music, .file = "data/music.ogg"});
    return t;
  }();
  return table;
}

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
    // A close or Escape now ends the main loop before its first frame.
    quit_flag = frame_present();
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
