// Image decoding for the texture loader module.
#include "TL/tl_decode.h"

#include <stb_image.h>

#include <cstdlib>
#include <cstring>

namespace {
struct Options {
  bool dxt1 = false, dxt3 = false, dxt5 = false;
  bool flip = true; // rows bottom-up, as GL reads them
} g_opt;

txBitmap* new_bitmap(const char* name) {
  auto* b = static_cast<txBitmap*>(std::calloc(1, sizeof(txBitmap)));
  if (b && name) b->name = strdup(name);
  return b;
}
} // namespace

void tl_reset_options() { g_opt = Options{}; }

void tl_set_option(int32_t option, int32_t value) {
  switch (option) {
  case TX_OPT_DXT1: g_opt.dxt1 = value != 0; break;
  case TX_OPT_DXT3: g_opt.dxt3 = value != 0; break;
  case TX_OPT_DXT5: g_opt.dxt5 = value != 0; break;
  case TX_OPT_FLIP: g_opt.flip = value != 0; break;
  default: break;
  }
}

void tl_free(txBitmap** bitmap) {
  if (!bitmap || !*bitmap) return;
  txBitmap* b = *bitmap;
  for (int i = 0; i < TX_MAX_LEVELS; i++) std::free(b->images[i]);
  std::free(b->name);
  std::free(b);
  *bitmap = nullptr;
}

txBitmap* tl_decode(const uint8_t* data, size_t size, const char* name, std::string& error) {
  if (!data || size == 0 || size > 0x7fffffff) {
    error = "empty or oversized file";
    return nullptr;
  }
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) {
    error = std::string("unsupported image: ") + stbi_failure_reason();
    return nullptr;
  }
  int want = (comp == 2 || comp == 4) ? 4 : 3;
  stbi_set_flip_vertically_on_load(g_opt.flip ? 1 : 0);
  unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, want);
  if (!pixels) {
    error = std::string("decode failed: ") + stbi_failure_reason();
    return nullptr;
  }
  txBitmap* b = new_bitmap(name);
  if (!b) {
    stbi_image_free(pixels);
    error = "out of memory";
    return nullptr;
  }
  size_t bytes = static_cast<size_t>(w) * h * want;
  b->images[0] = static_cast<uint8_t*>(std::malloc(bytes));
  if (!b->images[0]) {
    stbi_image_free(pixels);
    tl_free(&b);
    error = "out of memory";
    return nullptr;
  }
  std::memcpy(b->images[0], pixels, bytes);
  stbi_image_free(pixels);
  b->kind = TX_KIND_RGB;
  b->format = want == 4 ? 1 : 0;
  b->pitch = w * want;
  b->width = w;
  b->height = h;
  b->depth = want * 8;
  b->levels = 1;
  b->sizes[0] = static_cast<int32_t>(bytes);
  return b;
}
