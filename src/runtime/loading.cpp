// The loading sequence: every asset of the demo, in one fixed order, with a
// progress screen drawn between the loads. Nothing is loaded after it.
#include "runtime/loading.h"

#include "assets/assets.h"
#include "interface/interface.h"
#include "parts/font.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/window.h"
#include "scene/scene.h"
#include "textures/textures.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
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

// Each layer set at its key times (and each of its layers once more, seen
// or not), each scene at its camera's first and middle key with its
// particles' state, and each lone texture, into a few pixels: the driver's
// first use of a state, texture or array (a software GL compiles its code
// for each new combination of state then) happens here, not in the first
// frame of a part. Every GL state, the matrices and the camera are put back
// afterwards, and nothing that moves (particles, the random sequence) is
// touched, so no frame of the demo changes.
void warm_up() {
  const VTL_VECTOR eye = vtl_eye, target = vtl_target;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
    glMatrixMode(mode);
    glPushMatrix();
  }
  glViewport(0, 0, 4, 3);
  // One quad with the texture bound and the blending set as given.
  auto quad = [](GLuint texture, bool textured) {
    if (textured) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
  };
  for (const DataAsset& a : data_assets()) {
    if (a.kind == DataAsset::Layers) {
      const ife_interface& set = *a.layers;
      for (int32_t i = 0; i < set.layerCount && set.layers; i++) {
        const ife_layer& l = set.layers[i];
        for (int32_t k = 0; k < l.keyCount && k < 4 && l.keys; k++) {
          runtime_reset_gl_state();
          ife_draw(set, static_cast<float>(l.keys[k].time));
        }
        // A layer invisible at those keys (a fade in) is drawn later all
        // the same: its texture and blending once here.
        runtime_reset_gl_state();
        glDisable(GL_DEPTH_TEST);
        gl_set_blend(l.blend);
        glColor4f(1, 1, 1, 0.5f);
        quad(static_cast<GLuint>(l.texture), std::strcmp(l.image, "white.tga") != 0);
      }
    } else if (a.kind == DataAsset::Texture) {
      runtime_reset_gl_state();
      quad(static_cast<GLuint>(*a.texture), true);
    } else if (a.kind == DataAsset::Scene && a.scene->camerapositioncount > 0 && a.scene->camerapositions &&
               a.scene->cameratargetcount > 0 && a.scene->cameratargets) {
      const VTL_SCENE& sc = *a.scene;
      for (int32_t k : {0, sc.camerapositioncount / 2}) {
        runtime_reset_gl_state();
        vtl_render(*a.scene, static_cast<float>(sc.camerapositions[k].time));
      }
      // The particles' state and textures (additive, no depth writes), with
      // a quad in place of particles: the pool itself is not touched.
      for (int32_t i = 0; sc.particles && sc.objects && i < sc.objectcount; i++) {
        const VTL_PARTICLEDATA& p = sc.objects[i].particledata;
        if (!p.particleenabled) continue;
        runtime_reset_gl_state();
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        quad(static_cast<GLuint>(p.particlehandle), true);
      }
    }
  }
  glFinish();
  for (GLenum mode : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
    glMatrixMode(mode);
    glPopMatrix();
  }
  glPopClientAttrib();
  glPopAttrib();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  vtl_eye = eye;
  vtl_target = target;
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
  // Twice on a screen, so both of its buffers show this step; offscreen
  // there is one buffer, and the second drawing would only repeat the first.
  const int draws = window_headless() ? 1 : 2;
  for (int k = 0; k < draws; k++) {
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
  if (gl_alive()) warm_up();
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
