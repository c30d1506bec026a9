// The debug overlay. Only debug mode reaches it, so a normal run shows and
// does exactly what it did without it.
#include "runtime/overlay.h"

#include "parts/font.h"
#include "platform/platform.h"
#include "runtime/clock.h"
#include "runtime/frame.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Keeps recent frame times in a ring and draws a text panel and a frame time graph over the
// picture. overlay_draw looks up the timeline entry for the given time, gathers it with the clock
// and the memory totals into an OverlayInfo, and has overlay_lines turn that into text the glyph
// set can show. The graph reads the ring that overlay_record_frame fills, so a frame shows up only
// once it has been recorded.
bool overlay_visible = false;

namespace {

// The recorded frame times: a ring.
struct FrameRing {
  float ms[OVERLAY_FRAMES] = {};
  // Once the ring is full, this slot also holds the oldest time, the next to be overwritten.
  int head = 0; // next slot
  int count = 0;
};
FrameRing g;

constexpr float LINE_STEP = 0.07f; // the text writer's line spacing
constexpr float GRAPH_MS = 50.0f;  // a frame this long fills the graph's height

std::string number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

void rect(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

} // namespace

void overlay_record_frame(float ms) {
  g.ms[g.head] = ms;
  g.head = (g.head + 1) % OVERLAY_FRAMES;
  if (g.count < OVERLAY_FRAMES) g.count++;
}

std::vector<float> overlay_frame_times() {
  std::vector<float> out;
  // Oldest entry: 0 while the ring is filling (head equals count), head itself once it is full.
  // Adding OVERLAY_FRAMES keeps the left side of % from going negative.
  int first = (g.head - g.count + OVERLAY_FRAMES) % OVERLAY_FRAMES;
  for (int i = 0; i < g.count; i++) out.push_back(g.ms[(first + i) % OVERLAY_FRAMES]);
  return out;
}

// Replaces each unsupported byte with one space, so the length stays the same; a multi-byte UTF-8
// character becomes several spaces.
std::string overlay_glyph_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '\'' || c == '-' ||
              c == '!' || c == '?';
    out += ok ? c : ' ';
  }
  return out;
}

std::vector<std::string> overlay_lines(const OverlayInfo& info) {
  std::vector<std::string> lines;
  int64_t sync = static_cast<int64_t>(std::trunc(info.sync));
  // 1000 sync units make a beat and four beats a bar, both shown counting from 1: sync 9500 is
  // beat 9, shown as bar 3 beat 2.
  int64_t beat = sync / 1000;
  lines.push_back("sync " + std::to_string(sync) + "  bar " + std::to_string(beat / 4 + 1) + " beat " +
                  std::to_string(beat % 4 + 1) + "  music " + number(info.clock / 1000.0, 2) + " s" +
                  (info.paused ? "  paused" : ""));
  if (info.timeline_entry) {
    const TTimeLine& e = *info.timeline_entry;
    lines.push_back("entry " + std::to_string(info.entry) + "  part " + std::to_string(e.part) + "  start " +
                    std::to_string(e.start) + "  origin " + std::to_string(e.origin) + "  e " +
                    std::to_string(sync - e.origin));
    lines.push_back("params " + number(e.param1, 3) + "  " + number(e.param2, 3) + "  " + number(e.param3, 3) + "  " +
                    number(e.param4, 3) + "  " + number(e.param5, 3) + "  " + number(e.param6, 3));
  } else {
    lines.push_back("no timeline entry");
  }
  // The total covers every label, though at most OVERLAY_MEM_LINES of them are listed below.
  size_t total = 0;
  for (const auto& m : info.memory) total += m.second;
  lines.push_back("memory " + number(total / 1048576.0, 2) + " mb");
  for (size_t i = 0; i < info.memory.size() && i < static_cast<size_t>(OVERLAY_MEM_LINES); i++)
    lines.push_back("  " + number(info.memory[i].second / 1024.0, 0) + " kb " + info.memory[i].first);
  for (std::string& l : lines) l = overlay_glyph_text(l);
  return lines;
}

void overlay_draw(const FrameTime& now, bool paused) {
  OverlayInfo info;
  info.sync = now.sync;
  info.clock = now.clock;
  info.paused = paused;
  info.entry = timeline_lookup(static_cast<int32_t>(std::trunc(now.sync)));
  if (info.entry >= 0) info.timeline_entry = &timeline[info.entry];
  for (const SYS_MemBlockInfo& m : SYS_MemByLabel()) info.memory.push_back({m.label, m.size});
  std::vector<std::string> lines = overlay_lines(info);

  // Identity matrices make the coordinates below run from -1 to 1. The reset turns texturing on,
  // so it has to come before the disables.
  runtime_reset_gl_state();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  // The panel's corners run the opposite way round from the bars', so culling could drop one or
  // the other.
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  // A dark panel under the text: the writer's blending only adds light.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float bottom = 0.98f - LINE_STEP * static_cast<float>(lines.size()) - 0.04f;
  glColor4f(0, 0, 0, 0.7f);
  rect(-1.0f, 1.0f, 0.6f, bottom);

  // Frame time graph along the bottom: one bar per frame, a line at 60 Hz.
  std::vector<float> frames = overlay_frame_times();
  const float gx0 = -0.98f, gx1 = 0.98f, gy0 = -0.98f, gy1 = -0.68f;
  rect(gx0 - 0.01f, gy0 - 0.01f, gx1 + 0.01f, gy1 + 0.01f);
  float w = (gx1 - gx0) / OVERLAY_FRAMES;
  for (size_t i = 0; i < frames.size(); i++) {
    // Clamped so a long frame stays inside the graph: 25 ms gives half the height, 50 ms or more
    // all of it.
    float h = std::min(frames[i] / GRAPH_MS, 1.0f) * (gy1 - gy0);
    // Red above 33.3 ms, yellow above about 16.9 ms; the limit of 59 rather than 60 keeps a steady
    // 60 Hz frame of 16.7 ms green.
    if (frames[i] > 1000.0f / 30.0f) glColor4f(1, 0.2f, 0.2f, 1);
    else if (frames[i] > 1000.0f / 59.0f) glColor4f(1, 0.8f, 0.2f, 1);
    else glColor4f(0.3f, 1, 0.3f, 1);
    float x = gx0 + w * static_cast<float>(i);
    rect(x, gy0, x + w * 0.8f, gy0 + h);
  }
  glColor4f(1, 1, 1, 0.6f);
  // 16.7 of 50 ms is a third of the 0.3 height, so the line sits at about -0.88.
  float y60 = gy0 + (1000.0f / 60.0f) / GRAPH_MS * (gy1 - gy0);
  rect(gx0, y60, gx1, y60 + 0.004f);

  for (size_t i = 0; i < lines.size(); i++)
    font_write(lines[i], false, 1.0f, 1.0f, 0.98f - LINE_STEP * static_cast<float>(i), -0.98f);

  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
}
