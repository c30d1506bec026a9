// The glyph file check (font_parse_glyphs: no GL, no exit) on arbitrary bytes.
#include "fuzz_budget.h"
#include "parts/font.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
const fuzz_budget::Limits kLimits{1 << 16, 2.0, 1 << 16, 1.0};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_budget::Scope budget(kLimits, size);
  std::string error;
  bool ok = font_parse_glyphs(data, size, error);
  // The file holds 42 images of 32 x 32 bytes; anything shorter is refused with a reason.
  if (ok != (size >= FONT_FILE_BYTES) || ok == !error.empty()) __builtin_trap();
  return 0;
}
