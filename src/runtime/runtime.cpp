// The program: the start sequence, the frame loop and shutdown.
#include "runtime/runtime.h"

#include "parts/font.h"
#include "parts/parts.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "runtime/capture.h"
#include "runtime/clock.h"
#include "runtime/debug.h"
#include "runtime/frame.h"
#include "runtime/loading.h"
#include "runtime/music.h"
#include "runtime/reload.h"
#include "runtime/timeline.h"
#include "runtime/window.h"
#include "scene/scene.h"
#include "textures/textures.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <solstara_version.h>

namespace {
// The program's own state, set by the start sequence and kept by the frame
// loop. One thread: the sound layer's thread never reaches it.
struct Run {
  uint32_t config_flags = 0;
  bool debug_mode = false;
  int32_t start_time = 0; // wall clock when the music started, moved by seeks and the pause
  int32_t run_ms = RUNTIME_RUN_MS;
  bool quit = false;
  bool first_frame = true;
  // The frames counted since last_fps_time (music clock) for the title's rate.
  int32_t frame_counter = 0;
  int32_t last_fps_time = 0;
  std::string fps_text = "0";
  std::string title;
#ifdef __EMSCRIPTEN__
  bool web_looping = false;
#endif
};
Run g;

int32_t now_ms() { return static_cast<int32_t>(SDL_GetTicks()); }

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

void apply_seek_keys(uint32_t clock) {
  std::vector<int64_t> seeks;
  runtime_seek_keys(key_flags, clock, now_ms(), g.start_time, seeks);
  for (int64_t ms : seeks) seek_ms(ms);
}

void run_frame() {
  snd_pump(); // the sound layer's decoding and callbacks, where it has no threads
  int reloads = g.debug_mode ? debug_frame_start(g.start_time) : 0;
  FrameTime now = clock_at_position(music_position());
  runtime_draw_frame(now);
  if (g.debug_mode) debug_frame_drawn(now, g.first_frame, reloads);
  g.first_frame = false;

  g.frame_counter++;
  int32_t elapsed = static_cast<int32_t>(now.clock) - g.last_fps_time;
  if (elapsed >= 200) {
    g.fps_text = runtime_fps_text(g.frame_counter, elapsed);
    g.last_fps_time = static_cast<int32_t>(now.clock);
    g.frame_counter = 0;
  }
  const char* beat = clock_beat_label(now.clock);
  if (now.clock != 0) g.title = "Solstara 2006 Invitation - KORVAX";
  if (g.debug_mode) {
    int32_t desync = static_cast<int32_t>(now.clock) - static_cast<int32_t>(clock_from_position(music_position()));
    g.title = runtime_debug_title(g.title, beat, g.fps_text, now.clock, now.sync, desync);
  }
  window_set_title(g.title.c_str());
  if (wglSwapIntervalEXT) wglSwapIntervalEXT((g.config_flags & CFG_VSYNC) ? 1 : 0);
  if (g.debug_mode) {
    apply_seek_keys(now.clock);
    debug_frame_keys();
  }
  g.quit = frame_present();
}

// Whether the frame loop goes on: not closed, not stopped, the running time
// not over.
bool loop_goes_on() {
  return !g.quit && !runtime_stop_signal &&
         static_cast<int32_t>(static_cast<uint32_t>(now_ms()) - static_cast<uint32_t>(g.start_time)) < g.run_ms;
}

// After the last frame: what the run says, and everything closed.
int end_run() {
  if (g.debug_mode) debug_loop_end();
  // A signal while playing ends the run as closing the window does.
  if (int sig = runtime_stop_signal) {
    sys_log("[run] stopped by signal " + std::to_string(sig));
    std::fprintf(stderr, "solstara: %s while playing\n", runtime_stopped_by(sig).c_str());
  }
  sound_stop();
  window_remove();
  if (g.debug_mode) SYS_MemReport();
  sys_log_flush();
  return 0;
}

#ifdef __EMSCRIPTEN__
// The page's frame loop: one frame each time the browser is about to show
// one, then back to the browser, which draws and plays in between.
void web_frame() {
  if (loop_goes_on()) {
    run_frame();
    return;
  }
  emscripten_cancel_main_loop();
  end_run();
  EM_ASM({ if (Module.onProgramEnd) Module.onProgramEnd(0); });
}
#endif

// SOLSTARA_MIX_RECORD=SECONDS:FILE keeps the first seconds of the music as
// mixed and writes them to FILE at the end (the page's mix is compared with
// the native one so).
void start_mix_record() {
  const char* v = std::getenv("SOLSTARA_MIX_RECORD");
  if (!v || !*v) return;
  char* end = nullptr;
  double seconds = std::strtod(v, &end);
  if (end == v || *end != ':' || !(seconds > 0 && seconds <= 600) || !end[1]) {
    sys_log(std::string("[snd] SOLSTARA_MIX_RECORD is not SECONDS:FILE (\"") + v + "\"), nothing recorded");
    return;
  }
  snd_record_mix(static_cast<uint64_t>(seconds * SND_RATE), end + 1);
}
} // namespace

#ifdef __EMSCRIPTEN__
bool runtime_web_looping() { return g.web_looping; }
#endif

bool runtime_resolution(uint32_t flags, uint16_t& width, uint16_t& height) {
  bool any = false;
  if (flags & CFG_800) width = 800, height = 600, any = true;
  if (flags & CFG_1024) width = 1024, height = 768, any = true;
  if (flags & CFG_1280) width = 1280, height = 1024, any = true;
  if (flags & CFG_1600) width = 1600, height = 1200, any = true;
  return any;
}

void runtime_seek_keys(const bool* keys, uint32_t clock, int32_t now, int32_t& start_time,
                       std::vector<int64_t>& seeks) {
  // Moves the music by ms and the end of the run with it; a seek back to
  // before the music's start plays from 0, and the run counts from now.
  auto seek_by = [&](int64_t ms) {
    seeks.push_back(static_cast<int64_t>(clock) + ms);
    start_time -= static_cast<int32_t>(ms);
    if (ms < 0 && start_time > now) {
      start_time = now;
      seeks.push_back(0);
    }
  };
  if (keys[VK_RIGHT]) seek_by(1000);
  if (keys[VK_LEFT]) seek_by(-1000);
  if (keys[VK_HOME]) {
    seeks.push_back(0);
    start_time = now;
  }
  if (keys[VK_NEXT]) seek_by(5000);
  if (keys[VK_PRIOR]) seek_by(-5000);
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

int32_t runtime_run_ms() {
  if (const char* v = std::getenv("SOLSTARA_RUN_MS")) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (end && *end == 0 && ms > 0 && ms <= 0x7fffffff) return static_cast<int32_t>(ms);
    sys_log(std::string("[run] SOLSTARA_RUN_MS is not a positive number (\"") + v + "\"), using 265000");
  }
  return RUNTIME_RUN_MS;
}

const char* runtime_usage() {
  return "usage: solstara [-debug]                          the setup dialog, then the demo\n"
         "       solstara [-debug] --capture FILE.mp4 [--from SYNC] [--to SYNC] [--fps N] [--size WxH] [--supersample N]\n"
         "       solstara [-debug] --shot SYNC --out FILE.png [--size WxH] [--supersample N]\n"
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
         "  --supersample N  2: drawn at twice the size and filtered down, smooth edges\n"
         "                (a video's default); 1: as drawn (a shot's)\n"
         "\n"
         "environment:\n"
         "  SOLSTARA_CONFIG      configuration flags (decimal or 0x hex); skips the setup dialog; 0 cancels\n"
         "  SOLSTARA_RUN_MS      running time in milliseconds (265000)\n"
         "  SOLSTARA_SAMPLES     multisampling in the window, samples a pixel (4, none on a software GL; 0 off)\n"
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
    if (const char* v = std::getenv(name); v && *v && !std::filesystem::path(v).is_absolute()) {
      std::error_code ec;
      std::string abs = std::filesystem::absolute(v, ec).string();
      if (!ec) sys_setenv(name, abs.c_str());
    }
  std::string dir = SYS_PathGet(1, "");
  if (!sys_set_current_dir(dir)) sys_io_error(dir, 3);
  platform_register_bindings();
  bool capturing = capture.mode != CaptureOptions::None;
  switch (capture.mode) {
  case CaptureOptions::Shot: runtime_set_unwritten("; no picture written to " + capture.out); break;
  case CaptureOptions::Video: runtime_set_unwritten("; no video written to " + capture.out); break;
  case CaptureOptions::Bench: runtime_set_unwritten("; no results written to " + capture.out); break;
  case CaptureOptions::None: break;
  }
  // Captures draw offscreen whatever the machine has, and ask no questions.
  if (capturing && !std::getenv("SOLSTARA_CONFIG")) sys_setenv("SOLSTARA_CONFIG", "20");
  std::string no_display;
  if (!window_choose_driver(capturing, no_display)) {
    sys_say("solstara: " + no_display);
    return 1;
  }
  // Someone watches this run: what stops it is shown in a box too, with the
  // window out of the way first (a full-screen one would hide the box).
  if (!window_headless() && !capturing) sys_show_errors("Solstara 2006 Invitation", window_remove);
  g.debug_mode = runtime_debug_arg(argc, argv);

  // Glyph table, configuration, flags.
  font_init_table();
  g.config_flags = call_configuration();
  if (g.config_flags == 0) {
    sys_log_flush();
    return 0;
  }
  win_fullscreen = (g.config_flags & CFG_FULLSCREEN) != 0;
  win_keep_aspect = (g.config_flags & CFG_KEEP_ASPECT) != 0;
  if (!runtime_resolution(g.config_flags, win_width, win_height)) {
    // No resolution bit: a window of the demo's own size rather than none.
    win_width = 1024;
    win_height = 768;
    sys_log("[cfg] no resolution chosen, using 1024x768");
  }
  if (!(g.config_flags & CFG_ANISOTROPY)) vtl_anisotropy = false;
  if (window_headless() && !capturing)
    sys_say(std::string("solstara: playing headless (SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER") +
            "): nothing is shown on a screen");
  // From here on a signal ends the program cleanly (during the setup dialog
  // it simply ends it).
  runtime_catch_stop_signals();

  // Subsystems, window, extensions, textures, sound, jitter.
  sys_run_init_list();
  if (!window_create()) {
    // Nothing could be drawn: ending quietly with 0 would read as a run that
    // played.
    std::string why = "no window with OpenGL could be made (" + window_failure() + ")";
    sys_say("solstara: " + why);
    sys_error_box(why);
    sys_log_flush();
    return 1;
  }
  gl_extension_setup();
  txOptions(TX_OPT_FLIP, 1);
  tm_start();
  if (!capturing && sound_start(0, nullptr) != 0) {
    sys_log_flush();
    std::_Exit(0);
  }
  parts_fill_jitter();

  // Assets, timeline, music. Debug mode watches the data folder from
  // before the first load on: a file saved while the assets load is reloaded
  // at the first frame instead of being missed.
  if (g.debug_mode && !capturing) reload_start("data");
  loading_sequence();
  timeline_load("data\\timeline.cfg");
  const char* music_file = "data/music.ogg";
  loading_screen_update();
  // A close during loading ends the run before its first frame.
  g.quit = window_done();
  if (capturing) {
    double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - process_start).count();
    int rc = capture.mode == CaptureOptions::Bench ? bench_run(capture, run_ms, load_ms) : capture_run(capture, run_ms);
    window_remove();
    sys_log_flush();
    return rc;
  }
  start_mix_record();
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

  // The frame loop.
  g.start_time = now_ms();
  g.fps_text = "0";
  if (g.debug_mode) debug_loop_start();
  g.run_ms = run_ms;
#ifdef __EMSCRIPTEN__
  // Loading yielded to the browser at each shown frame (SDL's swap, under
  // asyncify); the frame loop is the browser's own main loop instead, so the
  // swap must not yield too. The page ends the run in web_frame.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
  g.web_looping = true;
  emscripten_set_main_loop(web_frame, 0, 0);
  return 0;
#else
  while (loop_goes_on()) run_frame();
  return end_run();
#endif
}
