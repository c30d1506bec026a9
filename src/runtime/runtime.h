// The demo runtime: start-up, the frame loop and the time the demo runs on.
#pragma once
#include "kvxcfg/kvxcfg_api.h" // the configuration flag bits

#include <cstdint>
#include <string>
#include <vector>

// The jitter tables the frame hands to the part routines (the trench reads
// them), filled once at start.
extern float jitter_coarse[501];
extern float jitter_fine[501];

// Width and height chosen by the flags (the largest resolution bit wins);
// false when no resolution bit is set.
bool runtime_resolution(uint32_t flags, uint16_t& width, uint16_t& height);
// Debug mode is on only when the first argument is exactly "-debug".
bool runtime_debug_arg(int argc, char** argv);
// The debug seek keys of one frame (key flags by virtual-key code): the music
// positions to seek to, in ms and in order, and start_time moved with them.
// A seek back to before the music's start seeks to 0 and restarts the count.
void runtime_seek_keys(const bool* keys, uint32_t clock, int32_t now, int32_t& start_time,
                       std::vector<int64_t>& seeks);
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
#ifdef __EMSCRIPTEN__
// The page: true once the frame loop runs as the browser's main loop.
bool runtime_web_looping();
#endif
// What --help prints: every mode and option, and the environment.
const char* runtime_usage();
// The whole program: start sequence, loading, frame loop, shutdown.
int runtime_main(int argc, char** argv);
