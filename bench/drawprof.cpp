// A draw-call profiler, preloaded into the program under --bench: every draw
// (glBegin..glEnd, glDrawElements, glDrawArrays, glClear) is fenced by
// glFinish and timed, with the samples it wrote, and filed under the GL state
// it ran with. At each frame's end (the bench's own glFinish) the frame is
// summed; at exit a table of where the time went, worst first, is printed to
// stderr, against the cost of the same samples as plain textured blended
// quads (DRAWPROF_QUAD_MS, the bench's full-screen quad).
//
//   LD_PRELOAD=build/bench/libdrawprof.so build/solstara --bench out.json ...
//
// The fences make every draw synchronous, so absolute times are higher than
// in a normal run; the shares are what it is for.
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

template <typename F> F real(const char* name) {
  void* p = dlsym(RTLD_NEXT, name);
  if (!p) {
    std::fprintf(stderr, "drawprof: no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(p);
}

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Cost {
  double ms = 0;
  double samples = 0;
  long calls = 0;
  long vertices = 0;
};

struct Prof {
  std::map<std::string, Cost> by_state;
  GLuint query = 0;
  bool in_draw = false;
  bool in_begin = false;
  long begin_vertices = 0;
  double t0 = 0;
  double draw_ms = 0, frame_ms_start = 0, frames = 0;
  ~Prof();
} prof;

void (*p_glFinish)() = nullptr;
void (*p_glBeginQuery)(GLenum, GLuint) = nullptr;
void (*p_glEndQuery)(GLenum) = nullptr;
void (*p_glGetQueryObjectuiv)(GLuint, GLenum, GLuint*) = nullptr;
void (*p_glGenQueries)(GLsizei, GLuint*) = nullptr;

void init() {
  if (p_glFinish) return;
  p_glFinish = real<void (*)()>("glFinish");
  p_glBeginQuery = real<void (*)(GLenum, GLuint)>("glBeginQuery");
  p_glEndQuery = real<void (*)(GLenum)>("glEndQuery");
  p_glGetQueryObjectuiv = real<void (*)(GLuint, GLenum, GLuint*)>("glGetQueryObjectuiv");
  p_glGenQueries = real<void (*)(GLsizei, GLuint*)>("glGenQueries");
}

std::string state_key(const char* what) {
  char buf[256];
  GLint tex = 0, w = 0, h = 0, minf = 0, src = 0, dst = 0;
  bool textured = glIsEnabled(GL_TEXTURE_2D);
  if (textured) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minf);
  }
  bool blend = glIsEnabled(GL_BLEND);
  if (blend) {
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
  }
  const char* filter = minf == GL_LINEAR_MIPMAP_LINEAR ? "trilinear"
                       : minf == GL_LINEAR             ? "linear"
                       : minf == GL_NEAREST            ? "nearest"
                                                       : "mip-nearest";
  std::snprintf(buf, sizeof buf, "%-8s tex%s%s%s blend%s%s depth%d fog%d alpha%d light%d texgen%d", what,
                textured ? (std::to_string(w) + "x" + std::to_string(h)).c_str() : "-", textured ? " " : "",
                textured ? filter : "", blend ? " " : "-",
                blend ? (std::to_string(src) + "/" + std::to_string(dst)).c_str() : "", glIsEnabled(GL_DEPTH_TEST),
                glIsEnabled(GL_FOG), glIsEnabled(GL_ALPHA_TEST), glIsEnabled(GL_LIGHTING),
                glIsEnabled(GL_TEXTURE_GEN_S));
  return buf;
}

std::string pending_key;

void start(const char* what) {
  init();
  if (!prof.query) p_glGenQueries(1, &prof.query);
  pending_key = state_key(what);
  p_glFinish();
  p_glBeginQuery(GL_SAMPLES_PASSED, prof.query);
  prof.t0 = now_ms();
}

void stop(long vertices) {
  p_glFinish();
  double t = now_ms() - prof.t0;
  p_glEndQuery(GL_SAMPLES_PASSED);
  GLuint samples = 0;
  p_glGetQueryObjectuiv(prof.query, GL_QUERY_RESULT, &samples);
  Cost& c = prof.by_state[pending_key];
  c.ms += t;
  c.samples += samples;
  c.calls++;
  c.vertices += vertices;
  prof.draw_ms += t;
}

Prof::~Prof() {
  double quad_ms = std::getenv("DRAWPROF_QUAD_MS") ? std::atof(std::getenv("DRAWPROF_QUAD_MS")) : 0;
  double screen = std::getenv("DRAWPROF_PIXELS") ? std::atof(std::getenv("DRAWPROF_PIXELS")) : 1024.0 * 768.0;
  std::vector<std::pair<std::string, Cost>> v(by_state.begin(), by_state.end());
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second.ms > b.second.ms; });
  double total = 0;
  for (auto& e : v) total += e.second.ms;
  std::fprintf(stderr, "drawprof: %.0f ms in draws over %.0f frames\n", total, frames);
  std::fprintf(stderr, "%7s %6s %8s %9s %8s %6s  %s\n", "ms/fr", "share", "calls/fr", "screens/fr", "vert/fr", "ratio",
               "state");
  for (auto& [k, c] : v) {
    double f = frames > 0 ? frames : 1;
    double screens = c.samples / screen / f;
    double floor = screens * quad_ms;
    std::fprintf(stderr, "%7.2f %5.1f%% %8.1f %9.2f %8.0f %6.2f  %s\n", c.ms / f, 100 * c.ms / total, c.calls / f,
                 screens, c.vertices / f, floor > 0 ? c.ms / f / floor : 0.0, k.c_str());
  }
}

} // namespace

extern "C" {

void glBegin(GLenum mode) {
  static auto f = real<void (*)(GLenum)>("glBegin");
  start("begin");
  prof.in_begin = true;
  prof.begin_vertices = 0;
  f(mode);
}

void glVertex2f(GLfloat x, GLfloat y) {
  static auto f = real<void (*)(GLfloat, GLfloat)>("glVertex2f");
  prof.begin_vertices++;
  f(x, y);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  static auto f = real<void (*)(GLfloat, GLfloat, GLfloat)>("glVertex3f");
  prof.begin_vertices++;
  f(x, y, z);
}

void glEnd() {
  static auto f = real<void (*)()>("glEnd");
  f();
  prof.in_begin = false;
  stop(prof.begin_vertices);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static auto f = real<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  start("elements");
  f(mode, count, type, indices);
  stop(count);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static auto f = real<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  start("arrays");
  f(mode, first, count);
  stop(count);
}

void glClear(GLbitfield mask) {
  static auto f = real<void (*)(GLbitfield)>("glClear");
  start("clear");
  f(mask);
  stop(0);
}

// The bench's glFinish after each frame marks the frame's end.
// The first DRAWPROF_SKIP of them (default 3) end the bench's calibration,
// which is not counted.
void glFinish() {
  init();
  p_glFinish();
  static long skip = std::getenv("DRAWPROF_SKIP") ? std::atol(std::getenv("DRAWPROF_SKIP")) : 3;
  if (skip > 0 && --skip == 0) {
    prof.by_state.clear();
    return;
  }
  if (skip == 0) prof.frames++;
}

} // extern "C"
