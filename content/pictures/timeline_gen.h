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
