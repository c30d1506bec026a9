// The window, the GL context and the keyboard, on SDL.
#include "runtime/window.h"

#include "platform/platform.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

bool win_fullscreen = false;
bool win_keep_aspect = false;
uint16_t win_width = 0, win_height = 0;
bool key_flags[256] = {};

namespace {
// The window's state (main thread only); the start sequence's choices are
// the published win_* above.
struct Window {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool done = true;         // closed, or never made
  bool headless = false;    // drawn where nobody sees it
  bool keep_aspect = false; // 4:3 picture with bars, in force for this window
  bool hidden = false;      // the next window stays hidden
  std::string failure;      // why the last window_create failed
};
Window g;

// Nothing else sets the viewport, so this one holds until the drawable
// changes size; the clears cover the whole drawable and leave the bars black.
void set_aspect_viewport() {
  int dw = 0, dh = 0, vx, vy, vw, vh;
  if (g.window) SDL_GL_GetDrawableSize(g.window, &dw, &dh);
  gl_aspect_viewport(dw, dh, vx, vy, vw, vh);
  glViewport(vx, vy, vw, vh);
  sys_log("[win] keep 4:3: picture " + std::to_string(vw) + "x" + std::to_string(vh) + " at " + std::to_string(vx) +
          "," + std::to_string(vy) + " of " + std::to_string(dw) + "x" + std::to_string(dh));
}
} // namespace

namespace {
// The first driver of an SDL_VIDEODRIVER list, in lower case.
std::string first_driver(const char* list) {
  std::string first(list, std::strcspn(list, ","));
  for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return first;
}
bool draws_nowhere(const std::string& driver) { return driver == "offscreen" || driver == "dummy"; }
} // namespace

bool window_choose_driver(bool offscreen_mode, std::string& error) {
  const char* v = std::getenv("SDL_VIDEODRIVER");
  std::string asked = v ? v : "";
  if (asked.empty() && offscreen_mode) {
    // Where the system has no offscreen driver, a window nobody sees.
    const char* offscreen = sys_headless_video_driver();
    if (!offscreen) {
      window_hide(true);
      return true;
    }
    sys_setenv("SDL_VIDEODRIVER", (asked = offscreen).c_str());
  }
  g.headless = draws_nowhere(first_driver(asked.c_str()));
  if (g.headless) return true;
  // Left to itself SDL falls back on its offscreen driver when no display
  // opens, and the run would play where nobody sees it. So the display is
  // opened once here, before anything loads, with the driver named or the
  // one for each display the environment names.
  std::vector<std::string> tries;
  if (!asked.empty()) tries.push_back(asked);
  std::string named;
  for (auto [var, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}})
    if (const char* d = std::getenv(var); d && *d) {
      named += std::string(named.empty() ? "" : " nor ") + "the display \"" + d + "\" (" + var + ")";
#if defined(__unix__) && !defined(__APPLE__)
      if (asked.empty()) tries.push_back(driver);
#endif
    }
#if !(defined(__unix__) && !defined(__APPLE__))
  if (tries.empty()) tries.push_back(""); // SDL's own choice: the system's display
#endif
  for (const std::string& t : tries) {
    if (!t.empty()) sys_setenv("SDL_VIDEODRIVER", t.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
    const char* current = SDL_GetCurrentVideoDriver();
    std::string driver = current ? current : "";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (driver.empty() || draws_nowhere(driver)) continue;
    // The setup dialog and the window open on the display found here.
    sys_setenv("SDL_VIDEODRIVER", driver.c_str());
    return true;
  }
  if (asked.empty()) sys_unsetenv("SDL_VIDEODRIVER");
  else sys_setenv("SDL_VIDEODRIVER", asked.c_str());
  if (named.empty())
    error = asked.empty() ? "no display to play on (DISPLAY and WAYLAND_DISPLAY are unset)"
                          : "SDL_VIDEODRIVER=" + asked + " opens no display";
  else
    error = "cannot open " + named + (asked.empty() ? "" : " with SDL_VIDEODRIVER=" + asked);
  error += "; to play without one set SDL_VIDEODRIVER=offscreen, or make a video with --capture FILE.mp4";
  return false;
}

bool window_headless() { return g.headless; }

void window_hide(bool hidden) { g.hidden = hidden; }

void window_centre(int screen_w, int screen_h, int w, int h, int& x, int& y) {
  x = (screen_w - w) / 2; // truncates toward zero, also for a window wider than the screen
  y = (screen_h - h) / 2;
}

WinRect window_place(int screen_w, int screen_h, WinRect usable, int left, int top, int right, int bottom, int w,
                     int h) {
  int room_w = std::max(1, usable.w - left - right), room_h = std::max(1, usable.h - top - bottom);
  if (w > room_w || h > room_h) {
    double scale = std::min(static_cast<double>(room_w) / w, static_cast<double>(room_h) / h);
    w = std::max(1, static_cast<int>(w * scale));
    h = std::max(1, static_cast<int>(h * scale));
  }
  WinRect r{0, 0, w, h};
  window_centre(screen_w, screen_h, w, h, r.x, r.y);
  r.x = std::clamp(r.x, usable.x + left, std::max(usable.x + left, usable.x + usable.w - right - w));
  r.y = std::clamp(r.y, usable.y + top, std::max(usable.y + top, usable.y + usable.h - bottom - h));
  return r;
}

namespace {
// A window on a desktop: the frame the window manager put round it is known
// only once the window is shown, so it is placed (and if need be shrunk)
// again then. The wait ends early once a frame appears; without a window
// manager none does.
void fit_on_desktop(int screen_w, int screen_h, int& w, int& h) {
  SDL_Rect u;
  WinRect usable{0, 0, screen_w, screen_h};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(g.window), &u) == 0) usable = {u.x, u.y, u.w, u.h};
  int top = 0, left = 0, bottom = 0, right = 0;
  for (int waited = 0; waited < 500; waited += 10) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(g.window, &top, &left, &bottom, &right) != 0) return; // not known on this driver
    if (top + left + bottom + right > 0) break;
    SDL_Delay(10);
  }
  WinRect r = window_place(screen_w, screen_h, usable, left, top, right, bottom, w, h);
  if (r.w != w || r.h != h) {
    sys_log("[win] " + std::to_string(w) + "x" + std::to_string(h) + " does not fit in a window on the " +
            std::to_string(usable.w) + "x" + std::to_string(usable.h) + " desktop: " + std::to_string(r.w) + "x" +
            std::to_string(r.h) + " instead");
    SDL_SetWindowSize(g.window, r.w, r.h);
  }
  SDL_SetWindowPosition(g.window, r.x, r.y);
  w = r.w;
  h = r.h;
}
} // namespace

void window_drawable_size(int& w, int& h) {
  w = h = 0;
  if (g.window) SDL_GL_GetDrawableSize(g.window, &w, &h);
}

bool window_save_frame(const char* path) {
  int w, h;
  window_drawable_size(w, h);
  if (!g.context || w <= 0 || h <= 0) return false;
  glReadBuffer(GL_BACK);
  std::vector<uint8_t> px;
  gl_read_picture(w, h, px);
  return picture_write_png(path, w, h, px);
}

int window_vk_from_sdl(int32_t k) {
  switch (k) {
  case SDLK_ESCAPE: return VK_ESCAPE;
  case SDLK_SPACE: return VK_SPACE;
  case SDLK_PAGEUP: return VK_PRIOR;
  case SDLK_PAGEDOWN: return VK_NEXT;
  case SDLK_END: return VK_END;
  case SDLK_HOME: return VK_HOME;
  case SDLK_LEFT: return VK_LEFT;
  case SDLK_UP: return VK_UP;
  case SDLK_RIGHT: return VK_RIGHT;
  case SDLK_DOWN: return VK_DOWN;
  case SDLK_RETURN: return 0x0D;
  case SDLK_TAB: return 0x09;
  case SDLK_BACKSPACE: return 0x08;
  default: break;
  }
  if (k >= SDLK_a && k <= SDLK_z) return 0x41 + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return 0x30 + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
  return 0;
}

namespace {
// Samples a pixel for the window's multisampling as SOLSTARA_SAMPLES asks;
// -1 when it does not.
int requested_samples() {
  const char* v = std::getenv("SOLSTARA_SAMPLES");
  if (!v || !*v) return -1;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end || n < 0 || n > 256) {
    sys_log(std::string("[win] SOLSTARA_SAMPLES=") + v + " is not a count from 0 to 256");
    return -1;
  }
  return static_cast<int>(n);
}

bool software_gl(const std::string& r) {
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "GDI Generic"})
    if (r.find(name) != std::string::npos) return true;
  return false;
}

// The renderer of the GL a window would get, asked of a small hidden window
// made with the attributes set so far: the real window is then made once,
// with its samples decided (made and remade, it would flash on the desktop,
// or switch the display's mode twice in full screen). Empty if none opens.
std::string probe_renderer() {
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  std::string renderer;
  if (SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
    if (SDL_GLContext c = SDL_GL_CreateContext(w)) {
      if (SDL_GL_MakeCurrent(w, c) == 0)
        if (const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = r;
      SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(c);
#ifdef SOLSTARA_GLCORE
      glcore_context_deleted();
#endif
    }
    SDL_DestroyWindow(w);
  }
  return renderer;
}

// Logs why the window or its GL could not be made, and keeps it for the
// start sequence to tell the person.
bool failed(const char* what) {
  g.failure = std::string(what) + ": " + SDL_GetError();
  sys_log("[win] " + g.failure);
  return false;
}

bool create(int samples) {
  // Unasked, 4 samples, except on a software GL (below).
  const bool asked = samples >= 0;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return failed("video start failed");
  }
  SDL_DisplayMode desktop{};
  int screen_w = 1024, screen_h = 768;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    screen_w = desktop.w;
    screen_h = desktop.h;
  }
  // Keep the GL library loaded for the whole run: unloading it with the
  // window would unload the driver while it still holds memory.
#ifdef SOLSTARA_GLCORE
  // The back end draws with shaders on GL ES 3.0 (what WebGL 2 is), or on
  // desktop GL 3.3 core where no ES context is made (or SOLSTARA_GL_PROFILE=core
  // asks for it). The profile is set before the library loads: it decides
  // which library that is.
  static bool es = !(std::getenv("SOLSTARA_GL_PROFILE") && std::string(std::getenv("SOLSTARA_GL_PROFILE")) == "core");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  static bool gl_library = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)gl_library;
#else
  static bool gl_library = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)gl_library;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  if (!asked) {
    samples = 4;
    const std::string renderer = probe_renderer();
    if (software_gl(renderer)) {
      // It pays for every sample: multisampling costs it about half its frame
      // rate, more than smooth edges are worth in a demo that stutters.
      sys_log("[win] software GL (" + renderer + "): without multisampling unless SOLSTARA_SAMPLES asks");
      samples = 0;
    }
  }
  // Smooth edges where the GL offers it; where it refuses the count, the
  // window is made again without.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
  auto without_samples = [&](const char* what) {
    sys_log("[win] " + std::string(what) + " with " + std::to_string(samples) + " samples a pixel (" + SDL_GetError() +
            "): without multisampling");
    return create(0);
  };

  int w = win_width ? win_width : 1;
  int h = win_height ? win_height : 1;
  Uint32 flags = SDL_WINDOW_OPENGL | (g.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  int x, y;
  bool keep_aspect = win_fullscreen && win_keep_aspect;
  if (keep_aspect) {
    // The desktop's own mode, no mode change; the window is the screen's
    // size from the start, so it covers it also where no window manager
    // acts on the full-screen request.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w = screen_w;
    h = screen_h;
    x = 0;
    y = 0;
  } else if (win_fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN; // a real mode change where the platform allows it
    x = 0;
    y = 0;
  } else if (g.headless) {
    window_centre(screen_w, screen_h, w, h, x, y);
  } else {
    // Inside the desktop from the start, as far as it is known before the
    // window manager has framed the window.
    SDL_Rect u;
    WinRect usable{0, 0, screen_w, screen_h};
    if (SDL_GetDisplayUsableBounds(0, &u) == 0) usable = {u.x, u.y, u.w, u.h};
    WinRect r = window_place(screen_w, screen_h, usable, 0, 0, 0, 0, w, h);
    x = r.x;
    y = r.y;
  }
  g.window = SDL_CreateWindow("Loading...", x, y, w, h, flags);
  if (!g.window && samples > 0) return without_samples("no window");
  if (!g.window) {
    return failed("window creation failed");
  }
  if (!win_fullscreen && !g.headless) fit_on_desktop(screen_w, screen_h, w, h);
  SDL_RaiseWindow(g.window);
  SDL_ShowCursor(SDL_DISABLE);
  g.context = SDL_GL_CreateContext(g.window);
  if (!g.context && samples > 0) {
    SDL_DestroyWindow(g.window);
    g.window = nullptr;
    return without_samples("no GL context");
  }
#ifdef SOLSTARA_GLCORE
  if (!g.context && es) {
    sys_log(std::string("[win] no GL ES 3.0 context (") + SDL_GetError() + "): desktop GL 3.3 core");
    SDL_DestroyWindow(g.window);
    g.window = nullptr;
    es = false;
    return create(samples);
  }
#endif
  if (!g.context) {
    return failed("GL context creation failed");
  }
  if (SDL_GL_MakeCurrent(g.window, g.context) != 0) return failed("GL context not current");
  wglSwapIntervalEXT = window_swap_interval;
  sys_log("[win] " + std::to_string(w) + "x" + std::to_string(h) +
          (keep_aspect ? " full screen in the desktop mode" : win_fullscreen ? " full screen" : " windowed") + " on " +
          SDL_GetCurrentVideoDriver());
  if (samples > 0) {
    int got = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &got);
    sys_log("[win] multisampling: " + std::to_string(got) + " samples a pixel");
  }
  if (win_fullscreen && !keep_aspect) {
    // The mode change is not checked: the run carries on in whatever mode
    // the display kept, which is worth a line when it is not the one asked.
    SDL_DisplayMode now{};
    int ww = 0, wh = 0;
    SDL_GetWindowSize(g.window, &ww, &wh);
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(g.window), &now) == 0 && (now.w != w || now.h != h))
      sys_log("[win] the display refused " + std::to_string(w) + "x" + std::to_string(h) + " and stays at " +
              std::to_string(now.w) + "x" + std::to_string(now.h) + "; the window is " + std::to_string(ww) + "x" +
              std::to_string(wh));
  }
  g.keep_aspect = keep_aspect;
  if (keep_aspect) set_aspect_viewport();
  g.done = false;
  return true;
}
} // namespace

bool window_create() { return create(requested_samples()); }

const std::string& window_failure() { return g.failure; }

void window_swap_interval(int interval) {
  if (g.context) SDL_GL_SetSwapInterval(interval);
}

bool frame_present() {
  std::memset(key_flags, 0, sizeof key_flags);
  if (g.window && g.context) SDL_GL_SwapWindow(g.window);
  // Offscreen nothing waits for a shown frame: without this the driver
  // queues frame after frame, with their memory, and the run ends late.
  if (g.headless && g.context) glFinish();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
    case SDL_QUIT: g.done = true; break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) window_remove();
      else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && g.keep_aspect && g.context) set_aspect_viewport();
      break;
    case SDL_KEYDOWN: {
      int vk = window_vk_from_sdl(ev.key.keysym.sym);
      if (vk > 0 && vk < 256) key_flags[vk] = true;
      // Escape closes the window, as the close box would.
      if (ev.key.keysym.sym == SDLK_ESCAPE) window_remove();
      break;
    }
    default: break;
    }
  }
  return g.done;
}

void window_remove() {
  if (g.window) {
    if (win_fullscreen) SDL_SetWindowFullscreen(g.window, 0);
    if (g.context) {
      SDL_GL_MakeCurrent(g.window, nullptr);
      SDL_GL_DeleteContext(g.context);
#ifdef SOLSTARA_GLCORE
      glcore_context_deleted();
#endif
      g.context = nullptr;
    }
    SDL_DestroyWindow(g.window);
    g.window = nullptr;
    wglSwapIntervalEXT = nullptr;
  }
  g.done = true;
}

void window_set_title(const char* title) {
  if (g.window) SDL_SetWindowTitle(g.window, title);
}

bool window_done() { return g.done; }
