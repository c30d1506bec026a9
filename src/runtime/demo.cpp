// Start-up, the frame loop and shutdown.
#include "runtime/runtime.h"

#include "runtime/capture.h"
#include "runtime/clock.h"

#include "parts/font.h"
#include "parts/parts.h"
#include "platform/platform.h"
#include "runtime/loading.h"
#include "runtime/music.h"
#include "runtime/overlay.h"
#include "runtime/reload.h"
#include "runtime/timeline.h"
#include "runtime/window.h"
#include "platform/sound.h"
#include "scene/scene.h"
#include "textures/textures.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <solstara_version.h>

uint32_t config_flags = 0;
bool debug_mode = false;
int32_t start_time = 0;
bool quit_flag = false;
float jitter_coarse[501];
float jitter_fine[501];

namespace {
int32_t g_frame_counter = 0;
int32_t g_last_fps_time = 0;
std::string g_fps_text = "0";
std::string g_title;
bool g_first_frame = true;
// Debug mode only.
DebugPause g_pause;
std::vector<DebugKey> g_script_keys;
int32_t g_loop_start = 0;
uint64_t g_last_frame_counter = 0;

int32_t now_ms() { return static_cast<int32_t>(SDL_GetTicks()); }

typedef uint32_t (*Configuration_t)();
typedef const char* (*ConfigurationNote_t)();

uint32_t call_configuration() {
  void* module = SYS_DlOpen("kvxcfg");
  auto fn = module ? reinterpret_cast<Configuration_t>(SYS_DlGetProc(module, "Configuration")) : nullptr;
  if (!fn) {
    sys_log("[cfg] configuration module modules/libkvxcfg.so not found or incomplete");
    sys_message_box("error...", "modules/libkvxcfg.so not found ...");
    return 0;
  }
  uint32_t flags = fn();
  if (auto note = reinterpret_cast<ConfigurationNote_t>(SYS_DlGetProc(module, "ConfigurationNote"))) {
    const char* text = note();
    if (text && *text) sys_log(text);
  }
  // A cancelled setup ends the program; whoever started it is told why,
  // wherever the debug log goes.
  if (flags == 0) {
    const char* env = std::getenv("SOLSTARA_CONFIG");
    std::fprintf(stderr, "solstara: setup cancelled%s; nothing is played\n",
                 env ? " (SOLSTARA_CONFIG is 0)" : "");
  }
  return flags;
}

void seek_ms(int64_t ms) {
  int64_t bytes = clock_seek_bytes(ms);
  // A position before the start is one the stream does not have: refused.
  if (bytes >= 0 && bytes <= 0xffffffffLL) music_seek(static_cast<uint32_t>(bytes));
}

void apply_seek_keys() {
  int32_t now;
  if (key_flags[VK_RIGHT]) {
    seek_ms(static_cast<int64_t>(music_clock) + 1000);
    start_time -= 1000;
  }
  if (key_flags[VK_LEFT]) {
    seek_ms(static_cast<int64_t>(music_clock) - 1000);
    start_time += 1000;
    now = now_ms();
    if (start_time > now) {
      start_time = now;
      seek_ms(0);
    }
  }
  if (key_flags[VK_HOME]) {
    seek_ms(0);
    start_time = now_ms();
  }
  if (key_flags[VK_NEXT]) {
    seek_ms(static_cast<int64_t>(music_clock) + 5000);
    start_time -= 5000;
  }
  if (key_flags[VK_PRIOR]) {
    seek_ms(static_cast<int64_t>(music_clock) - 5000);
    start_time += 5000;
    now = now_ms();
    if (start_time > now) {
      start_time = now;
      seek_ms(0);
    }
  }
}

// F1 and Space, after the seek keys.
void apply_debug_keys() {
  if (key_flags[VK_F1]) overlay_visible = !overlay_visible;
  if (key_flags[VK_SPACE]) {
    pause_toggle(g_pause, now_ms());
    // The output holds the stream's position while stopped, so the clock
    // stops with the sound. The line names the position it holds.
    if (g_pause.paused) snd_stop();
    sys_log(std::string(g_pause.paused ? "[debug] paused" : "[debug] resumed") + " at music clock " +
            std::to_string(clock_from_position(music_position())));
    if (!g_pause.paused) snd_start();
  }
}

void debug_frame_time() {
  uint64_t now = SDL_GetPerformanceCounter();
  if (g_last_frame_counter)
    overlay_record_frame(static_cast<float>((now - g_last_frame_counter) * 1000.0 / SDL_GetPerformanceFrequency()));
  g_last_frame_counter = now;
}


// Debug mode: where the first frame went, and (SOLSTARA_FRAME_PNG) the frame
// itself as it will be shown, bars included.
// Resident memory in MB, for the debug log.
long resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

void debug_first_frame() {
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

// Debug mode (SOLSTARA_RELOAD_PNG=PREFIX): the first frame drawn with the
// data of each reload, as PREFIX1.png, PREFIX2.png, ..., so that an edit can
// be seen in a picture and not only in the log.
void debug_reload_frame() {
  const char* prefix = std::getenv("SOLSTARA_RELOAD_PNG");
  if (!prefix) return;
  static int count = 0;
  std::string n = std::to_string(++count);
  std::string path = prefix + n + ".png";
  if (window_save_frame(path.c_str())) sys_log("[debug] frame after reload " + n + " saved to " + path);
  else sys_log("[debug] frame after reload " + n + " not saved to " + path);
}

// Key presses for unattended debug runs (tests, recordings).
void debug_script_keys() {
  g_loop_start = now_ms();
  const char* script = std::getenv("SOLSTARA_DEBUG_KEYS");
  if (!script) return;
  std::string error;
  if (!debug_keys_parse(script, g_script_keys, error)) sys_log("[debug] SOLSTARA_DEBUG_KEYS ignored: " + error);
}

void run_frame() {
  int reloads = 0;
  if (debug_mode) {
    // Edited data is in use from this frame on.
    reload_poll(&reloads);
    pause_hold(g_pause, now_ms(), start_time);
    debug_frame_time();
  }
  clock_set_position(music_position());
  runtime_draw_frame();
  if (debug_mode && g_first_frame) debug_first_frame();
  if (debug_mode && reloads > 0) debug_reload_frame();
  g_first_frame = false;
  if (debug_mode && overlay_visible) overlay_draw(g_pause.paused);

  g_frame_counter++;
  int32_t elapsed = static_cast<int32_t>(music_clock) - g_last_fps_time;
  if (elapsed >= 200) {
    g_fps_text = runtime_fps_text(g_frame_counter, elapsed);
    g_last_fps_time = static_cast<int32_t>(music_clock);
    g_frame_counter = 0;
  }
  const char* beat = clock_beat_label(music_clock);
  if (music_clock != 0) g_title = "Solstara 2006 Invitation - KORVAX";
  if (debug_mode) {
    int32_t desync = static_cast<int32_t>(music_clock) - static_cast<int32_t>(clock_from_position(music_position()));
    g_title = runtime_debug_title(g_title, beat, g_fps_text, music_clock, sync_time, desync);
  }
  window_set_title(g_title.c_str());
  if (wglSwapIntervalEXT) wglSwapIntervalEXT((config_flags & CFG_BIT_VSYNC) ? 1 : 0);
  if (debug_mode) {
    apply_seek_keys();
    apply_debug_keys();
    debug_keys_post(g_script_keys, now_ms() - g_loop_start);
  }
  quit_flag = frame_present();
}

} // namespace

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

void runtime_draw_frame() {
  vtl_clear();
  runtime_reset_gl_state();
  int32_t index = timeline_lookup(static_cast<int32_t>(std::trunc(sync_time)));
  if (index >= 0) part_dispatch(timeline[index], PartFrame{sync_time, jitter_coarse, jitter_fine});
}

bool runtime_resolution(uint32_t flags, uint16_t& width, uint16_t& height) {
  bool any = false;
  if (flags & CFG_BIT_800) width = 800, height = 600, any = true;
  if (flags & CFG_BIT_1024) width = 1024, height = 768, any = true;
  if (flags & CFG_BIT_1280) width = 1280, height = 1024, any = true;
  if (flags & CFG_BIT_1600) width = 1600, height = 1200, any = true;
  return any;
}

bool runtime_debug_arg(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "-debug") == 0; }

std::string runtime_fps_text(int32_t frames, int32_t elapsed_ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(frames) * 1000.0 / elapsed_ms);
  return buf;
}

std::string runtime_debug_title(const std::string& title, const char* beat, const std::string& fps, uint32_t clock,
                                float sync, int32_t desync) {
  std::string t = title + " / " + beat + " FPS : [" + fps + "] TIME : [" + std::to_string(clock) +
                  "] SYNCTIME : [" + std::to_string(sys_round_even(sync / 1000.0)) +
                  "]*1k DESYNC : [" + std::to_string(desync) + "] ";
  if (t.size() > 255) t.resize(255);
  return t;
}

void runtime_fill_jitter() {
  for (int i = 0; i <= 500; i++) {
    int32_t r1 = sys_random(1000);
    int32_t r2 = sys_random(1000);
    jitter_coarse[i] = (r1 - 500) / 8.0f;
    jitter_fine[i] = (r2 - 500) / 16.0f;
  }
}

int32_t runtime_run_ms() {
  if (const char* v = std::getenv("SOLSTARA_RUN_MS")) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (end && *end == 0 && ms > 0 && ms <= 0x7fffffff) return static_cast<int32_t>(ms);
    sys_log(std::string("[run] SOLSTARA_RUN_MS is not a positive number (\"") + v + "\"), using 265000");
  }
  return RUNTIME_RUN_MS;
}

volatile int runtime_stop_signal = 0;

namespace {
void on_stop_signal(int sig) { runtime_stop_signal = sig; }
} // namespace

namespace {
// What a stop before the end leaves unwritten ("; no picture written to
// ..."): the mode's output file.
std::string g_unwritten;
} // namespace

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

const char* runtime_usage() {
  return "usage: solstara [-debug]                          the setup dialog, then the demo\n"
         "       solstara [-debug] --capture FILE.mp4 [--from SYNC] [--to SYNC] [--fps N] [--size WxH]\n"
         "       solstara [-debug] --shot SYNC --out FILE.png [--size WxH]\n"
         "       solstara [-debug] --bench FILE.json [--fps N] [--size WxH]\n"
         "       solstara --help | -h | --version\n"
         "\n"
         "  -debug        (first argument only) timing in the title, seek keys, live reload\n"
         "  --capture     every frame at its exact music time, with the music, to a video (ffmpeg)\n"
         "  --shot        one still frame at a sync time to a PNG file\n"
         "  --bench       frame times per timeline entry, as JSON\n"
         "  --from --to   the part of the demo to capture, in sync time (1000 a beat, 4000 a bar)\n"
         "  --fps N       frames per second, 1 to 240 (60; the benchmark 30)\n"
         "  --size WxH    frame size, 16 to 8192 each (1920x1080; a shot or the benchmark 1024x768)\n"
         "\n"
         "environment:\n"
         "  SOLSTARA_CONFIG      configuration flags (decimal or 0x hex); skips the setup dialog; 0 cancels\n"
         "  SOLSTARA_RUN_MS      running time in milliseconds (265000)\n"
         "  SOLSTARA_LOG         file for the debug log (stderr)\n"
         "  SOLSTARA_FRAME_PNG   debug: save the first frame to this PNG\n"
         "  SOLSTARA_RELOAD_PNG  debug: save the frame after each live reload as PREFIXn.png\n"
         "  SOLSTARA_DEBUG_KEYS  debug: key presses for unattended runs, ms:key,...\n"
         "  SDL_VIDEODRIVER      offscreen: play without a display\n"
         "  SDL_AUDIODRIVER      dummy: play without a sound card\n"
         "Paths are taken against the current directory.\n";
}

int runtime_main(int argc, char** argv) {
  auto process_start = std::chrono::steady_clock::now();
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(runtime_usage(), stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("solstara %s\n", SOLSTARA_VERSION);
      return 0;
    }
  }
  // SDL would turn Ctrl-C into a quit event that nothing reads while the
  // program loads or draws a still frame; the program handles it itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // What the platform bindings do while the program's modules initialise.
  SYS_BaseInit(argc, argv);
  // Everything a person names is taken against the folder they are in, and
  // checked before the assets load; then the program works in its own.
  CaptureOptions capture;
  std::string capture_error;
  int32_t run_ms = runtime_run_ms();
  if (!capture_parse_args(argc, argv, capture, capture_error, run_ms)) {
    std::fprintf(stderr, "solstara: %s\n%s", capture_error.c_str(), runtime_usage());
    return 2;
  }
  for (const char* name : {"SOLSTARA_FRAME_PNG", "SOLSTARA_RELOAD_PNG"})
    if (const char* v = std::getenv(name); v && *v && v[0] != '/') {
      std::error_code ec;
      std::string abs = std::filesystem::absolute(v, ec).string();
      if (!ec) setenv(name, abs.c_str(), 1);
    }
  std::string dir = SYS_PathGet(1, "");
  if (chdir(dir.c_str()) != 0) sys_io_error(dir, 3);
  platform_register_bindings();
  bool capturing = capture.mode != CaptureOptions::None;
  switch (capture.mode) {
  case CaptureOptions::Shot: g_unwritten = "; no picture written to " + capture.out; break;
  case CaptureOptions::Video: g_unwritten = "; no video written to " + capture.out; break;
  case CaptureOptions::Bench: g_unwritten = "; no results written to " + capture.out; break;
  case CaptureOptions::None: break;
  }
  // Captures draw offscreen whatever the machine has, and ask no questions.
  if (capturing && !std::getenv("SOLSTARA_CONFIG")) setenv("SOLSTARA_CONFIG", "20", 1);
  std::string no_display;
  if (!window_choose_driver(capturing, no_display)) {
    sys_say("solstara: " + no_display);
    return 1;
  }
  // Someone watches this run: what stops it is shown in a box too, with the
  // window out of the way first (a full-screen one would hide the box).
  if (!window_headless()) sys_show_errors("Solstara 2006 Invitation", window_remove);
  debug_mode = runtime_debug_arg(argc, argv);

  // 1-3: glyph table, configuration, flags.
  font_init_table();
  config_flags = call_configuration();
  if (config_flags == 0) {
    sys_log_flush();
    return 0;
  }
  win_fullscreen = (config_flags & CFG_BIT_FULLSCREEN) != 0;
  win_keep_aspect = (config_flags & CFG_BIT_KEEP_ASPECT) != 0;
  if (!runtime_resolution(config_flags, win_width, win_height)) {
    // No resolution bit: a window of the demo's own size rather than none.
    win_width = 1024;
    win_height = 768;
    sys_log("[cfg] no resolution chosen, using 1024x768");
  }
  if (!(config_flags & CFG_BIT_ANISOTROPY)) vtl_anisotropy = false;
  if (window_headless() && !capturing)
    sys_say(std::string("solstara: playing headless (SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER") +
            "): nothing is shown on a screen");
  // From here on a signal ends the program cleanly (during the setup dialog
  // it simply ends it).
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  // 4-10: subsystems, window, extensions, textures, sound, jitter.
  sys_run_init_list();
  window_create();
  gl_extension_setup();
  txOptions(TX_OPT_FLIP, 1);
  tm_start();
  if (!capturing && sound_start(0, nullptr) != 0) {
    sys_log_flush();
    std::_Exit(0);
  }
  runtime_fill_jitter();

  // 11-13: assets, timeline, music. Debug mode watches the data folder from
  // before the first load on: a file saved while the assets load is reloaded
  // at the first frame instead of being missed.
  if (debug_mode && !capturing) reload_start("data");
  loading_sequence();
  timeline_load("data\\timeline.cfg");
  const char* music_file = "data/music.ogg";
  loading_screen_update();
  if (capturing) {
    double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - process_start).count();
    int rc = capture.mode == CaptureOptions::Bench ? bench_run(capture, run_ms, load_ms) : capture_run(capture, run_ms);
    window_remove();
    sys_log_flush();
    return rc;
  }
  music_add(music_file);
  if (!music_play(0)) {
    // Said once, where a person sees it; the reason is in the debug log.
    std::fprintf(stderr, "solstara: %s cannot be played; the demo runs without music\n", music_file);
    sys_log(std::string("[music] ") + music_file + " cannot be played: a silent clock in its place");
    music_play_silence(static_cast<uint32_t>(run_ms) + 60000);
  } else if (uint64_t bytes = snd_channel_get_length(music_stream());
             bytes != SND_POSITION_ERROR && bytes < static_cast<uint64_t>(RUNTIME_RUN_MS) * SND_RATE / 1000 * 4) {
    char line[160];
    std::snprintf(line, sizeof line, "[music] %s lasts %.2f s, less than the %d s the demo plays: it starts again at its end",
                  music_file, bytes / (SND_RATE * 4.0), RUNTIME_RUN_MS / 1000);
    sys_log(line);
  }

  // 14: the frame loop.
  start_time = now_ms();
  g_fps_text = "0";
  if (debug_mode) debug_script_keys();
  while (!quit_flag && !runtime_stop_signal &&
         static_cast<int32_t>(static_cast<uint32_t>(now_ms()) - static_cast<uint32_t>(start_time)) < run_ms)
    run_frame();
  if (debug_mode) reload_stop();
  if (debug_mode)
    sys_log("[debug] loop ended at music clock " + std::to_string(clock_from_position(music_position())) + " after " +
            std::to_string(now_ms() - g_loop_start) + " ms");
  if (debug_mode) sys_log("[debug] resident memory at the end: " + std::to_string(resident_mb()) + " MB");

  // A signal while playing ends the run as closing the window does.
  if (int sig = runtime_stop_signal) {
    sys_log("[run] stopped by signal " + std::to_string(sig));
    std::fprintf(stderr, "solstara: %s while playing\n", runtime_stopped_by(sig).c_str());
  }
  sound_stop();
  window_remove();
  if (debug_mode) SYS_MemReport();
  sys_log_flush();
  return 0;
}
