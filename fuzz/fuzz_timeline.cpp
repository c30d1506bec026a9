// The timeline parser on arbitrary text.
#include "runtime/timeline.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TTimeLine> entries = timeline_parse(text);
  // Sorted by start: the parser's promise.
  for (size_t i = 1; i < entries.size(); i++)
    if (entries[i - 1].start > entries[i].start) __builtin_trap();
  return 0;
}
