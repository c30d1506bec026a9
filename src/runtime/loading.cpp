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

#include <string>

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

// The usual scene step: load, update, textures, update.
bool load_scene(VTL_SCENE& scene, const char* file) {
  if (!gl_alive()) return false;
  vtl_loadscene(scene, file);
  loading_screen_update();
  if (!gl_alive()) return false;
  vtl_loadscenetextures(scene, DATA);
  loading_screen_update();
  return gl_alive();
}

// The emitter whose particle texture only loads while it is switched on.
constexpr int32_t PART4_BURST = 2;
void set_part4_burst(bool on) {
  if (part4_scene.objects && part4_scene.objectcount > PART4_BURST)
    part4_scene.objects[PART4_BURST].particledata.particleenabled = on ? 1 : 0;
  else
    sys_log("[load] data/part4.vtl has no object 2: no particle burst");
}
} // namespace

double loading_screen_time(int32_t step) { return step * 999.0 / LOADING_UPDATES; }

void loading_screen_update() {
  loading_step++;
  float t = static_cast<float>(loading_screen_time(loading_step));
  for (int k = 0; k < 2; k++) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ife_draw(loading_layers, t);
    // A close or Escape now ends the main loop before its first frame.
    quit_flag = frame_present();
  }
}

void loading_sequence() {
  if (!gl_alive()) return;
  ife_load(loading_layers, "data\\loading.ife", DATA);
  struct LayerStep {
    ife_interface* set;
    const char* file;
  } const layer_steps[] = {
      {&frame_layers, "data\\frame.ife"},
      {&part1_layers, "data\\part1.ife"},
      {&viz_blur_layers, "data\\viz_blur.ife"},
      {&fug_blur_layers, "data\\fug_blur.ife"},
      {&white_layers, "data\\white.ife"},
      {&part3space_layers, "data\\part3space.ife"},
      {&twirl_layers, "data\\twirl.ife"},
      {&part3dooronly_layers, "data\\part3dooronly.ife"},
      {&part2a_layers, "data\\part2a.ife"},
      {&part2b_layers, "data\\part2b.ife"},
      {&part2blur_layers, "data\\part2blur.ife"},
      {&grid_layers, "data\\grid.ife"},
      {&day_layers, "data\\day.ife"},
      {&part4grid_layers, "data\\part4grid.ife"},
      {&part4_layers, "data\\part4.ife"},
      {&flash_layers, "data\\flash.ife"},
      {&part3space2_layers, "data\\part3space2.ife"},
      {&part6post_layers, "data\\part6post.ife"},
      {&part6pre_layers, "data\\part6pre.ife"},
      {&part5_layers, "data\\part5.ife"},
      {&flashout_layers, "data\\flashout.ife"},
      {&night_layers, "data\\night.ife"},
      {&a01_layers, "data\\a01.ife"},
      {&a03_layers, "data\\a03.ife"},
      {&endpart_layers, "data\\endpart.ife"},
      {&creds_layers, "data\\creds.ife"},
  };
  for (const LayerStep& s : layer_steps) {
    if (!gl_alive()) return;
    ife_load(*s.set, s.file, DATA);
    loading_screen_update();
  }

  if (!load_scene(part1_scene, "data/part1.vtl")) return;
  if (!load_scene(part2a_scene, "data/part2a.vtl")) return;
  if (!load_scene(part2b_scene, "data/part2b.vtl")) return;
  // kockak: no update and no textures of its own.
  vtl_loadscene(kockak_scene, "data/kockak.vtl");
  if (!load_scene(part1b_scene, "data/part1b.vtl")) return;
  if (!load_scene(part3_scene, "data/part3.vtl")) return;
  vtl_initparticles(part3_scene, PARTICLE_POOL);

  vtl_loadscene(part4_scene, "data/part4.vtl");
  loading_screen_update();
  if (!gl_alive()) return;
  // The burst emitter is off in the file; on for the texture load, so that
  // its particle texture is loaded, and off again until its part.
  set_part4_burst(true);
  vtl_loadscenetextures(part4_scene, DATA);
  loading_screen_update();
  set_part4_burst(false);
  vtl_initparticles(part4_scene, PARTICLE_POOL);

  if (!load_scene(part6_scene, "data/part6.vtl")) return;
  if (!load_scene(part3crashed_scene, "data/part3crashed.vtl")) return;
  vtl_initparticles(part3crashed_scene, PARTICLE_POOL);
  if (!load_scene(areena_scene, "data/areena.vtl")) return;
  vtl_initparticles(areena_scene, PARTICLE_POOL);
  if (!load_scene(areenanight_scene, "data/areenanight.vtl")) return;
  vtl_initparticles(areenanight_scene, PARTICLE_POOL);
  if (!load_scene(part5_scene, "data/part5.vtl")) return;
  vtl_initparticles(part5_scene, PARTICLE_POOL);

  loading_share_camera(kockak_scene, part2b_scene);

  struct TextureStep {
    int32_t* handle;
    const char* file;
    int32_t mode;
  } const texture_steps[] = {
      {&envflare_texture, "data\\envflare.tga", 1},
      {&upper_texture, "data\\upper.tga", 3},
      {&bottom_texture, "data\\bottom.tga", 3},
      {&kockaoldal_texture, "data\\kockaoldal.tga", 3},
  };
  for (const TextureStep& t : texture_steps) {
    if (!gl_alive()) return;
    *t.handle = tm_load(t.file, t.mode);
    loading_screen_update();
  }
  for (int i = 0; i < POSTER_COUNT; i++) {
    if (!gl_alive()) return;
    std::string name = "data\\poster" + std::to_string(i) + ".tga";
    poster_textures[i] = tm_load(name.c_str(), 3);
    loading_screen_update();
  }
  loading_screen_update();

  if (!gl_alive()) return;
  font_load_glyphs("data\\fonts.dat", loading_screen_update);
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
