// The timeline file: which part is on screen from which moment of the music,
// one entry a line in fixed columns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TTimeLine {
  int32_t start;
  int32_t part;
  int32_t origin;
  float param1, param2, param3, param4, param5, param6;
};

constexpr int32_t TIMELINE_END_MARKER = 99999999;

// Parses the text of a timeline file into entries, sorted by start (equal
// starts in file order), without the end marker. Lines are cut to their
// first 255 characters; a field that does not read as its number reads as 0;
// a line whose part field is not above 0, or that starts with "#", is no
// entry. *capped (when given) tells that the count stopped one short of the
// largest int32 and the rest was left out.
std::vector<TTimeLine> timeline_parse(const std::string& text, bool* capped = nullptr);
