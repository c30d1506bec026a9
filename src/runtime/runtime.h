// The program on top: the start sequence, the frame loop and shutdown. It
// calls everything else of the runtime; nothing of the runtime calls it (the
// frame itself is runtime/frame.h).
#pragma once
#include "kvxcfg/kvxcfg_api.h" // the configuration flag bits

#include <cstdint>
#include <string>
#include <vector>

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
// Running time in ms: SOLSTARA_RUN_MS or RUNTIME_RUN_MS (runtime/clock.h).
int32_t runtime_run_ms();
#ifdef __EMSCRIPTEN__
// The page: true once the frame loop runs as the browser's main loop.
bool runtime_web_looping();
#endif
// What --help prints: every mode and option, and the environment.
const char* runtime_usage();
// The whole program: start sequence, loading, frame loop, shutdown.
int runtime_main(int argc, char** argv);
