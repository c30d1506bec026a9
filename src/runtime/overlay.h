// Debug mode aids for people making the demo: the on-screen overlay (F1),
// the pause (Space) and scripted key presses for unattended runs.
#pragma once
#include "runtime/timeline.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- overlay

// Frame times kept for the graph: about three seconds at 60 frames a second.
constexpr int OVERLAY_FRAMES = 180;
// Memory labels listed, largest first.
constexpr int OVERLAY_MEM_LINES = 6;

extern bool overlay_visible;
// Records how long the last frame took (ms), for the graph.
void overlay_record_frame(float ms);
// The recorded frame times, oldest first.
std::vector<float> overlay_frame_times();

struct OverlayInfo {
  int32_t entry = -1;          // timeline index, -1: none
  const TTimeLine* timeline_entry = nullptr;
  float sync = 0;              // sync time
  uint32_t clock = 0;          // music clock, ms
  bool paused = false;
  std::vector<std::pair<std::string, size_t>> memory; // label, bytes; largest first
};
// The overlay's text lines, each written only with what the glyph set
// draws (lower-case letters, digits, ". , ' - ! ?" and blanks).
std::vector<std::string> overlay_lines(const OverlayInfo& info);
// Text reduced to the glyph set: capitals lowered, other marks blank.
std::string overlay_glyph_text(const std::string& text);
// Draws the overlay over the frame for the current sync time and timeline
// (GL context current); leaves blending off and the colour white.
void overlay_draw(bool paused);

// ---- pause

// Space in debug mode stops the music and the clock; the wall-clock limit
// waits with them.
struct DebugPause {
  bool paused = false;
  int32_t mark = 0; // wall clock when start_time was last moved
};
// Toggles; true when the state changed.
void pause_toggle(DebugPause& pause, int32_t now);
// While paused, moves start_time forward by the time since the last call.
void pause_hold(DebugPause& pause, int32_t now, int32_t& start_time);

// ---- scripted keys (debug mode, SOLSTARA_DEBUG_KEYS="ms:key,ms:key,...")

struct DebugKey {
  int32_t at_ms; // since the frame loop started
  int32_t sdl_key;
};
// Keys: space, f1, left, right, home, pageup, pagedown. False, with the
// reason, on anything else.
bool debug_keys_parse(const std::string& script, std::vector<DebugKey>& keys, std::string& error);
// Posts the key-down events that are due as if typed; removes them from keys.
void debug_keys_post(std::vector<DebugKey>& keys, int32_t elapsed_ms);
