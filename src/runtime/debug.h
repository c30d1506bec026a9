// Debug mode's aids for people making the demo, apart from the overlay: the
// pause (Space), scripted key presses for unattended runs, the pictures of
// the first frame and of the frames after a live reload, and the debug
// mode's steps of the frame loop.
#pragma once
#include "runtime/clock.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- pause

// Space in debug mode stops the music and the clock; the wall-clock limit
// waits with them.
struct DebugPause {
  bool paused = false;
  int32_t mark = 0; // wall clock when start_time was last moved
};
// Toggles and marks the time.
void pause_toggle(DebugPause& pause, int32_t now);
// While paused, moves start_time forward by the time since the last call.
void pause_hold(DebugPause& pause, int32_t now, int32_t& start_time);

// ---- scripted keys (SOLSTARA_DEBUG_KEYS="ms:key,ms:key,...")

struct DebugKey {
  int32_t at_ms; // since the frame loop started
  int32_t sdl_key;
};
// Keys: space, f1, left, right, home, pageup, pagedown. False, with the
// reason, on anything else.
bool debug_keys_parse(const std::string& script, std::vector<DebugKey>& keys, std::string& error);
// Posts the key-down events that are due as if typed; removes them from keys.
void debug_keys_post(std::vector<DebugKey>& keys, int32_t elapsed_ms);

// ---- the frame loop's debug steps (debug mode only)

// When the loop starts: its clock and the scripted keys.
void debug_loop_start();
// Before the frame is drawn: edited data reloaded, the pause held (start_time
// moves with it), the last frame's time recorded. Returns how many files
// were reloaded.
int debug_frame_start(int32_t& start_time);
// After the frame is drawn: where the first frame went (and SOLSTARA_FRAME_PNG),
// the frame after a reload (SOLSTARA_RELOAD_PNG), then the overlay at the
// frame's time.
void debug_frame_drawn(const FrameTime& now, bool first, int reloads);
// After the seek keys: F1, Space and the scripted keys that are due.
void debug_frame_keys();
// When the loop has ended: the watch stopped and the loop's end logged.
void debug_loop_end();
