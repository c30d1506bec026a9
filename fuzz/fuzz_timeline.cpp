// The timeline parser on arbitrary text, and vantrel's timeline printer.
#include "fuzz_budget.h"
#include "runtime/timeline.h"
#include "vantrel/vantrel.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// The text, 36 bytes of entry for a line of at least 17 bytes (an entry has
// a part id from column 17 on), and the sort's buffer of half the entries.
const fuzz_budget::Limits kLimits{1 << 16, 6.0, 1 << 16, 2.5};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TTimeLine> entries;
  {
    fuzz_budget::Scope budget(kLimits, size);
    entries = timeline_parse(text);
  }
  // Sorted by start, and only entries with a part id: the parser's promise.
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i].part <= 0) __builtin_trap();
    if (i > 0 && entries[i - 1].start > entries[i].start) __builtin_trap();
  }
  vantrel_dump(vantrel_timeline_json(entries)); // what vantrel timeline prints of it
  return 0;
}
