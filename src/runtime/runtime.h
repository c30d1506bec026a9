// The demo runtime: start-up, the frame loop and the time the demo runs on.
#pragma once
#include <cstdint>
#include <string>

// Configuration flag bits.
enum : uint32_t {
  CFG_BIT_FULLSCREEN = 1,
  CFG_BIT_VSYNC = 2,
  CFG_BIT_ANISOTROPY = 4,
  CFG_BIT_800 = 8,
  CFG_BIT_1024 = 16,
  CFG_BIT_1280 = 32,
  CFG_BIT_1600 = 64,
};

// Program-wide state of the runtime.
extern uint32_t config_flags;
extern bool debug_mode;
extern int32_t start_time;
extern bool quit_flag;
extern float jitter_coarse[501];
extern float jitter_fine[501];

// Width and height chosen by the flags (the largest resolution bit wins);
// false when no resolution bit is set.
bool runtime_resolution(uint32_t flags, uint16_t& width, uint16_t& height);
// Debug mode is on only when the first argument is exactly "-debug".
bool runtime_debug_arg(int argc, char** argv);
// frames * 1000 / elapsed with exactly two decimals.
std::string runtime_fps_text(int32_t frames, int32_t elapsed_ms);
// Appends the debug fields to title (cut to 255 characters).
std::string runtime_debug_title(const std::string& title, const char* beat_label, const std::string& fps,
                                uint32_t clock, float sync, int32_t desync);
// Fills the jitter tables from the program's generator.
void runtime_fill_jitter();
// Running time in ms: SOLSTARA_RUN_MS or RUNTIME_RUN_MS.
constexpr int32_t RUNTIME_RUN_MS = 265000;
int32_t runtime_run_ms();

// The GL state every part routine finds: depth test off, identity
// projection and model-view (left current), texturing on, lighting off, white.
void runtime_reset_gl_state();
// Draws one frame at the current sync time (runtime/clock.h): clear, GL
// reset, timeline lookup and the part routine with the frame's inputs.
void runtime_draw_frame();

// SIGINT or SIGTERM received (0: none). Every long step looks at it: the
// frame loop ends, loading and still frames stop, a capture closes its file.
extern volatile int runtime_stop_signal;
// Ends the program at once when a signal arrived: the sound stopped, the
// window removed, a line on stderr saying so, what it was doing ("while
// loading") and what the run leaves unwritten, exit code 128 + the signal.
void runtime_stop_if_signalled(const char* doing);
// "stopped by SIGINT (Ctrl-C)", for the line on stderr.
std::string runtime_stopped_by(int sig);
// What --help prints: every mode and option, and the environment.
const char* runtime_usage();
// The whole program: start sequence, loading, frame loop, shutdown.
int runtime_main(int argc, char** argv);
