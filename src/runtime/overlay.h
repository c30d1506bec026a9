// The debug overlay (F1): timeline entry, time, memory and a graph of the
// last frame times over the picture.
#pragma once
#include "runtime/clock.h"
#include "runtime/timeline.h"

#include <cstdint>
#include <string>
#include <vector>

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
// Draws the overlay over the frame for the frame's time and the timeline (GL
// context current); leaves blending off and the colour white.
void overlay_draw(const FrameTime& now, bool paused);
