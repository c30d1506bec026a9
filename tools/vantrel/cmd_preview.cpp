// vantrel preview KIND FILE ...: renders one asset headless into a PNG.
//
// The command is a table of kinds over a shared frame: a hidden GL context,
// an offscreen framebuffer of the asked size, textures through the texture
// manager with TL's decoders, and the PNG writer. A new kind (layer sets, for
// one) is a function taking its arguments and drawing into the bound frame,
// plus one row in kKinds.
#include "vantrel/vantrel.h"
#include "runtime/frame.h"

#include "TL/tl_decode.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "textures/textures.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using nlohmann::json;

// ---------------------------------------------------------------------------
// The shared frame

// A hidden window with a compatibility context, current while it lives.
struct HeadlessGL {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool ok = false;
  HeadlessGL() {
    if (!sys_has_display() && !std::getenv("SDL_VIDEODRIVER")) sys_setenv("SDL_VIDEODRIVER", sys_headless_video_driver());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    // The driver stays loaded until exit, as in the program: unloaded with
    // the window, it would go while it still holds memory.
    static bool gl_library = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)gl_library;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    window = SDL_CreateWindow("vantrel preview", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    context = SDL_GL_CreateContext(window);
    if (!context) return;
    ok = SDL_GL_MakeCurrent(window, context) == 0;
  }
  ~HeadlessGL() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // Video stays up until exit too: stopping it would free SDL's video
    // device but not the driver state the load above keeps, which then leaks.
  }
};

// The offscreen target, bound while it lives.
struct Frame {
  GLOffscreen target;
  int w, h;
  bool ok = false;
  Frame(int width, int height) : w(width), h(height) {
    ok = gl_offscreen_create(target, w, h);
    glViewport(0, 0, w, h);
  }
  ~Frame() { gl_offscreen_free(target); }
  // The picture as the screen shows it into a PNG.
  bool write_png(const std::string& path) const {
    glFinish();
    std::vector<uint8_t> px;
    gl_read_picture(w, h, px);
    return picture_write_png(path, w, h, px);
  }
};

// The texture manager loads through TL's decoders directly, without the module.
txBitmap* tl_load(const char* name) {
  std::string error;
  txBitmap* b = tl_load_file(name, error);
  if (!b) sys_log("[tl] " + std::string(name) + ": " + error);
  return b;
}
void tl_release(txBitmap** b) { tl_free(b); }


// The part routines' particle set-up.
void particle_setup() {
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glDepthFunc(GL_LEQUAL);
}

struct Options {
  std::string file, out, data;
  float time = 0, step = 20;
  int width = 640, height = 480;
};

bool parse_float(const std::string& s, float& v) {
  char* end = nullptr;
  v = std::strtof(s.c_str(), &end);
  return end && *end == 0 && !s.empty() && std::isfinite(v);
}

// FILE --out X.png [--time T] [--size WxH] [--step DT] [--data DIR]
bool parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    bool has = i + 1 < args.size();
    if (a == "--out" && has) o.out = args[++i];
    else if (a == "--data" && has) o.data = args[++i];
    else if (a == "--time" && has) {
      if (!parse_float(args[++i], o.time)) return false;
    } else if (a == "--step" && has) {
      if (!parse_float(args[++i], o.step) || o.step <= 0) return false;
    } else if (a == "--size" && has) {
      if (std::sscanf(args[++i].c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 1 || o.height < 1 ||
          o.width > 8192 || o.height > 8192)
        return false;
    } else if (o.file.empty() && !a.empty() && a[0] != '-') o.file = a;
    else return false;
  }
  return !o.file.empty() && !o.out.empty();
}

// ---------------------------------------------------------------------------
// Kinds

// A scene at time T with its particles, stepped from time 0 to T at a fixed
// step (one step stands for one frame of the demo).
int preview_scene(const Options& o, Frame& frame, json& info) {
  VTL_SCENE scene;
  VTL_LOADREPORT rep;
  if (!vtl_loadscenefile(scene, o.file.c_str(), &rep)) return VANTREL_REFUSED;
  std::string folder = o.data;
  if (folder.empty()) {
    size_t slash = o.file.find_last_of('/');
    folder = slash == std::string::npos ? "." : o.file.substr(0, slash);
  }
  vtl_preparescene(scene);
  vtl_loadscenetextures(scene, folder.c_str());
  vtl_initparticles(scene, 5000);

  int32_t steps = 0;
  for (double t = 0; t < o.time; t += o.step, steps++) {
    vtl_clear();
    runtime_reset_gl_state();
    vtl_render(scene, static_cast<float>(t));
    particle_setup();
    vtl_particles(scene, static_cast<float>(t));
  }
  vtl_clear();
  runtime_reset_gl_state();
  VTL_VIEW view = vtl_render(scene, o.time);
  particle_setup();
  vtl_particles(scene, o.time);
  info["scene"] = vtl_str(scene.name);
  info["steps"] = steps + 1;
  info["liveparticles"] = vtl_liveparticles(scene);
  info["eye"] = json::array({vantrel_float(view.eye.x), vantrel_float(view.eye.y), vantrel_float(view.eye.z)});
  info["target"] =
      json::array({vantrel_float(view.target.x), vantrel_float(view.target.y), vantrel_float(view.target.z)});
  vtl_freescene(scene);
  return rep.sound() ? VANTREL_OK : VANTREL_REFUSED;
}

struct Kind {
  const char* name;
  int (*draw)(const Options&, Frame&, json&);
};
const Kind kKinds[] = {
    {"scene", preview_scene},
};

int usage() {
  std::fprintf(stderr, "usage: vantrel preview scene FILE --out X.png [--time T] [--size WxH] [--step DT] "
                       "[--data DIR]\n"
                       "  T: scene time (default 0); particles are stepped from 0 to T every DT (default 20)\n"
                       "  WxH: picture size (default 640x480); DIR: texture folder (default: the file's)\n");
  return VANTREL_USAGE;
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (args[0] == k.name) kind = &k;
  Options o;
  if (!kind || !parse(args, o)) return usage();

  HeadlessGL gl;
  if (!gl.ok) {
    std::fprintf(stderr, "vantrel: no GL context: %s\n", SDL_GetError());
    return VANTREL_REFUSED;
  }
  gl_extension_setup();
  Frame frame(o.width, o.height);
  if (!frame.ok) {
    std::fprintf(stderr, "vantrel: no %dx%d framebuffer\n", o.width, o.height);
    return VANTREL_REFUSED;
  }
  txLoad = tl_load;
  txFree = tl_release;
  txOptions = tl_set_option;
  txOptions(TX_OPT_FLIP, 1);
  tm_start();

  json info = {{"kind", kind->name}, {"file", o.file}, {"time", vantrel_float(o.time)},
               {"width", o.width},   {"height", o.height}, {"out", o.out}};
  int rc = kind->draw(o, frame, info);
  if (rc == VANTREL_REFUSED && !info.contains("steps")) return rc; // nothing drawn
  if (!frame.write_png(o.out)) {
    std::fprintf(stderr, "vantrel: cannot write %s\n", o.out.c_str());
    return VANTREL_REFUSED;
  }
  vantrel_print_json(info);
  return rc;
}

VantrelCommand reg("preview", "preview scene FILE --out X.png [--time T] [--size WxH]",
                   "renders a scene (with its particles) headless into a PNG", run);

} // namespace
