// The texture loader module: decodes image files into txBitmap records.
#include "TL/tl_api.h"
#include "TL/tl_decode.h"
#include "module_export.h"

#include <string>

namespace {
// Exposes the texture loader as plain C-style entry points that forward to the tl_ functions. A
// load leaves its outcome in one shared string, "ok" or the decoder's reason, and txGetResult
// hands out a pointer into it. The next load rewrites that string, so a caller must read or copy
// the text before loading again.
std::string g_result = "ok";
}

MODULE_EXPORT int32_t txInit(int32_t) {
  tl_reset_options();
  return 0;
}

MODULE_EXPORT txBitmap* txLoad(const char* filename) {
  std::string error;
  txBitmap* bmp = tl_load_file(filename, error);
  g_result = bmp ? "ok" : error;
  return bmp;
}

MODULE_EXPORT void txFree(txBitmap** bitmap) { tl_free(bitmap); }
MODULE_EXPORT void txOptions(int32_t option, int32_t value) { tl_set_option(option, value); }
MODULE_EXPORT const char* txGetResult() { return g_result.c_str(); }
MODULE_EXPORT int32_t txGetVersion() { return 0x0100; }
MODULE_EXPORT int32_t txGetDepth(txBitmap* b) { return b ? b->depth : 0; }
MODULE_EXPORT txBitmap* txDup(txBitmap*) { return nullptr; }
MODULE_EXPORT int32_t tx24to32(txBitmap*) { return 0; }
MODULE_EXPORT int32_t tx24to8(txBitmap*) { return 0; }
MODULE_EXPORT int32_t txIntensity(txBitmap*) { return 0; }
MODULE_EXPORT int32_t txScale(txBitmap*, int32_t, int32_t) { return 0; }
MODULE_EXPORT int32_t txBGR2RGB(txBitmap*) { return 0; }
// Checks the level against the array bound as well as the record's own count, so a wrong count
// cannot index past images.
MODULE_EXPORT uint8_t* txGetImage(txBitmap* b, int32_t level) {
  return (b && level >= 0 && level < b->levels && level < TX_MAX_LEVELS) ? b->images[level] : nullptr;
}
MODULE_EXPORT int32_t txGetImageSize(txBitmap* b, int32_t level) {
  return (b && level >= 0 && level < b->levels && level < TX_MAX_LEVELS) ? b->sizes[level] : 0;
}
MODULE_EXPORT int32_t txSave(txBitmap*, const char*) { return 0; }
