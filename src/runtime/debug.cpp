// Debug mode's pause, scripted keys, debug pictures and its steps of the
// frame loop. Only debug mode reaches any of this, so a normal run shows and
// does exactly what it did without it.
#include "runtime/debug.h"

#include "platform/platform.h"
#include "platform/sound.h"
#include "runtime/clock.h"
#include "runtime/music.h"
#include "runtime/overlay.h"
#include "runtime/reload.h"
#include "runtime/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// Debug mode's state (main thread only).
struct Debug {
  DebugPause pause;
  std::vector<DebugKey> script_keys; // still to come
  int32_t loop_start = 0;            // wall clock when the frame loop started
  uint64_t last_frame_counter = 0;   // SDL's performance counter at the last frame
};
Debug g;

int32_t now_ms() { return static_cast<int32_t>(SDL_GetTicks()); }

void record_frame_time() {
  uint64_t now = SDL_GetPerformanceCounter();
  if (g.last_frame_counter)
    overlay_record_frame(static_cast<float>((now - g.last_frame_counter) * 1000.0 / SDL_GetPerformanceFrequency()));
  g.last_frame_counter = now;
}

// Resident memory in MB, for the debug log.
long resident_mb() { return static_cast<long>(sys_resident_memory_bytes() / (1024 * 1024)); }

// Where the first frame went, and (SOLSTARA_FRAME_PNG) the frame itself as
// it will be shown, bars included.
void first_frame() {
  sys_log("[debug] resident memory at the first frame: " + std::to_string(resident_mb()) + " MB");
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  int dw, dh;
  window_drawable_size(dw, dh);
  sys_log("[debug] viewport " + std::to_string(vp[0]) + " " + std::to_string(vp[1]) + " " + std::to_string(vp[2]) +
          " " + std::to_string(vp[3]) + " of " + std::to_string(dw) + "x" + std::to_string(dh));
  if (const char* path = std::getenv("SOLSTARA_FRAME_PNG")) {
    if (window_save_frame(path)) sys_log(std::string("[debug] first frame saved to ") + path);
    else sys_log(std::string("[debug] first frame not saved to ") + path);
  }
}

// SOLSTARA_RELOAD_PNG=PREFIX: the first frame drawn with the data of each
// reload, as PREFIX1.png, PREFIX2.png, ..., so that an edit can be seen in a
// picture and not only in the log.
void reload_frame() {
  const char* prefix = std::getenv("SOLSTARA_RELOAD_PNG");
  if (!prefix) return;
  static int count = 0;
  std::string n = std::to_string(++count);
  std::string path = prefix + n + ".png";
  if (window_save_frame(path.c_str())) sys_log("[debug] frame after reload " + n + " saved to " + path);
  else sys_log("[debug] frame after reload " + n + " not saved to " + path);
}
} // namespace

void pause_toggle(DebugPause& pause, int32_t now) {
  pause.paused = !pause.paused;
  pause.mark = now;
}

void pause_hold(DebugPause& pause, int32_t now, int32_t& start_time) {
  if (!pause.paused) return;
  start_time += now - pause.mark;
  pause.mark = now;
}

bool debug_keys_parse(const std::string& script, std::vector<DebugKey>& keys, std::string& error) {
  static const struct {
    const char* name;
    int32_t key;
  } names[] = {{"space", SDLK_SPACE}, {"f1", SDLK_F1},         {"left", SDLK_LEFT},        {"right", SDLK_RIGHT},
               {"home", SDLK_HOME},   {"pageup", SDLK_PAGEUP}, {"pagedown", SDLK_PAGEDOWN}};
  keys.clear();
  size_t pos = 0;
  while (pos < script.size()) {
    size_t end = script.find(',', pos);
    if (end == std::string::npos) end = script.size();
    std::string item = script.substr(pos, end - pos);
    pos = end + 1;
    size_t colon = item.find(':');
    char* stop = nullptr;
    long ms = colon == std::string::npos ? -1 : std::strtol(item.c_str(), &stop, 10);
    if (colon == std::string::npos || stop != item.c_str() + colon || colon == 0 || ms < 0 || ms > 0x7fffffff) {
      error = "\"" + item + "\" is not MS:KEY";
      return false;
    }
    std::string name = item.substr(colon + 1);
    int32_t key = 0;
    for (const auto& n : names)
      if (name == n.name) key = n.key;
    if (!key) {
      error = "unknown key \"" + name + "\"";
      return false;
    }
    keys.push_back({static_cast<int32_t>(ms), key});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const DebugKey& a, const DebugKey& b) { return a.at_ms < b.at_ms; });
  return true;
}

void debug_keys_post(std::vector<DebugKey>& keys, int32_t elapsed_ms) {
  size_t due = 0;
  while (due < keys.size() && keys[due].at_ms <= elapsed_ms) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = keys[due].sdl_key;
    SDL_PushEvent(&ev);
    due++;
  }
  keys.erase(keys.begin(), keys.begin() + static_cast<long>(due));
}

void debug_loop_start() {
  g.loop_start = now_ms();
  const char* script = std::getenv("SOLSTARA_DEBUG_KEYS");
  if (!script) return;
  std::string error;
  if (!debug_keys_parse(script, g.script_keys, error)) sys_log("[debug] SOLSTARA_DEBUG_KEYS ignored: " + error);
}

int debug_frame_start(int32_t& start_time) {
  int reloads = 0;
  // Edited data is in use from this frame on.
  reload_poll(&reloads);
  pause_hold(g.pause, now_ms(), start_time);
  record_frame_time();
  return reloads;
}

void debug_frame_drawn(const FrameTime& now, bool first, int reloads) {
  if (first) first_frame();
  if (reloads > 0) reload_frame();
  if (overlay_visible) overlay_draw(now, g.pause.paused);
}

void debug_frame_keys() {
  if (key_flags[VK_F1]) overlay_visible = !overlay_visible;
  if (key_flags[VK_SPACE]) {
    pause_toggle(g.pause, now_ms());
    // The output holds the stream's position while stopped, so the clock
    // stops with the sound. The line names the position it holds.
    if (g.pause.paused) snd_stop();
    sys_log(std::string(g.pause.paused ? "[debug] paused" : "[debug] resumed") + " at music clock " +
            std::to_string(clock_from_position(music_position())));
    if (!g.pause.paused) snd_start();
  }
  debug_keys_post(g.script_keys, now_ms() - g.loop_start);
}

void debug_loop_end() {
  reload_stop();
  sys_log("[debug] loop ended at music clock " + std::to_string(clock_from_position(music_position())) + " after " +
          std::to_string(now_ms() - g.loop_start) + " ms");
  sys_log("[debug] resident memory at the end: " + std::to_string(resident_mb()) + " MB");
}
