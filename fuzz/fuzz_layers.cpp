// The layer-set text loader (ife_parse: the format, no GL, no exit) on
// arbitrary text, and vantrel's layer-set printer on what it loaded.
#include "fuzz_budget.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "vantrel/vantrel.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Fixed: the layer table (1001 records). Per byte: the text itself and the
// key records, 44 bytes for a key line that can be as short as its line feed.
const fuzz_budget::Limits kLimits{sizeof(ife_layer) * IFE_MAX_LAYERS + (1 << 16), 64.0,
                                  sizeof(ife_layer) * IFE_MAX_LAYERS + (1 << 16), 48.0};

void touch(const void* array, int32_t count, size_t elem) {
  if (count <= 0) return;
  volatile uint8_t last = static_cast<const uint8_t*>(array)[static_cast<size_t>(count) * elem - 1];
  (void)last;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ife_interface set{};
  std::string error;
  bool ok;
  {
    fuzz_budget::Scope budget(kLimits, size);
    ok = ife_parse(text, "fuzz.ife", set, error);
  }
  if (!ok && (set.layers || set.layerCount || error.empty())) __builtin_trap();
  if (ok && (set.layerCount < 0 || set.layerCount > IFE_MAX_LAYERS || (set.layerCount > 0 && !set.layers)))
    __builtin_trap();
  touch(set.layers, set.layerCount, sizeof(ife_layer));
  int64_t keys = 0;
  for (int32_t i = 0; i < set.layerCount; i++) {
    const ife_layer& l = set.layers[i];
    if (l.keyCount < 0 || l.keyCount > IFE_MAX_KEYS || (l.keyCount > 0 && !l.keys)) __builtin_trap();
    if (l.texture != 0) __builtin_trap();
    touch(l.keys, l.keyCount, sizeof(ife_keys));
    keys += l.keyCount;
  }
  // What vantrel layers prints of it (outside the parser's heap budget). The
  // printer does the same for every key: a few lines can ask for ten thousand
  // keys, whose JSON takes seconds under the sanitizers and says nothing more
  // about names than a short set does.
  if (ok && keys <= 4096) vantrel_dump(vantrel_layers_json(set));
  ife_free(set);
  return 0;
}
