// The timeline, derived from the arrangement of the music: every entry
// starts on a bar line inside the section that plays its part id.
#pragma once

#include <array>
#include <string>
#include <vector>

struct TlEntry {
  int bar = 0;           // bar line where the entry starts
  int part = 0;          // part id
  int origin = 0;        // sync time taken as the part's zero
  std::array<double, 6> param{};
  std::string comment;   // written as a comment line above the entry
  int start() const;     // bar * 4000
};

// The burst (id 9) draws the flash set and its scene's particles at layer
// time e / param1, which the timeline starts here: a stretch of the flash
// set that no other routine reaches (they draw it at 0..1000, the credits
// at 1846..3446 and 22400..24000), so the burst's beats can be keyed into
// it. Its run backwards (950 - e / param1) stays before every key.
constexpr int TL_BURST_LAYER_T0 = 5000;
constexpr int TL_BURST_LAYER_SPAN = 950;

// The entries in time order.
std::vector<TlEntry> tl_entries();
// Sync time each part id needs from its origin to finish its typed text
// (0 for ids without text).
int tl_text_needs(int part);
// The fixed-column text of data\timeline.cfg.
std::string tl_format(const std::vector<TlEntry>& entries);
// One number right-aligned in a field of the given width ("" when it does
// not fit).
std::string tl_field(double value, int width, bool integer);
