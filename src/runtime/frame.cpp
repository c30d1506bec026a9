// One frame: the GL reset, the draw at a given time, and the stop on a signal.
#include "runtime/frame.h"

#include "parts/parts.h"
#include "platform/platform.h"
#include "runtime/music.h"
#include "runtime/timeline.h"
#include "runtime/window.h"
#include "scene/scene.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

void runtime_reset_gl_state() {
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);
}

void runtime_draw_frame(const FrameTime& now) {
  vtl_clear();
  runtime_reset_gl_state();
  int32_t index = timeline_lookup(static_cast<int32_t>(std::trunc(now.sync)));
  if (index >= 0) part_dispatch(timeline[index], PartFrame{now.sync});
}

volatile int runtime_stop_signal = 0;

namespace {
// What a stop before the end leaves unwritten: the mode's output file.
std::string g_unwritten;

void on_stop_signal(int sig) { runtime_stop_signal = sig; }
} // namespace

void runtime_catch_stop_signals() { sys_on_stop_signals(on_stop_signal); }

void runtime_set_unwritten(const std::string& what) { g_unwritten = what; }

std::string runtime_stopped_by(int sig) {
  return std::string("stopped by ") + (sig == SIGINT ? "SIGINT (Ctrl-C)" : sig == SIGTERM ? "SIGTERM" : "signal " + std::to_string(sig));
}

void runtime_stop_if_signalled(const char* doing) {
  int sig = runtime_stop_signal;
  if (!sig) return;
  sys_log("[run] stopped by signal " + std::to_string(sig));
  // The log may be a file: whoever pressed Ctrl-C reads this.
  std::fprintf(stderr, "solstara: %s %s%s\n", runtime_stopped_by(sig).c_str(), doing, g_unwritten.c_str());
  sound_stop();
  window_remove();
  sys_log_flush();
  std::fflush(nullptr);
  std::_Exit(128 + sig);
}
