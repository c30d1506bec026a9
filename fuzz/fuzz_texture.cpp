// The texture loader's decoders (tl_decode) on arbitrary bytes. The first
// byte sets the loader's options, so that one target covers every path: the
// magic of the rest picks DDS, PNG / JPEG / BMP (stb_image) or TGA; the
// option bits pick whether DXT blocks stay compressed or are decoded to RGBA,
// and the row order.
#include "fuzz_budget.h"
#include "TL/tl_decode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// An image decodes to at most TX_DECODE_FREE_BYTES plus
// TX_DECODE_BYTES_PER_BYTE per byte of file. stb_image holds up to three
// copies while it works (its inflated rows, the picture, the converted
// picture; 16-bit PNGs twice the bytes), and our copy follows.
const fuzz_budget::Limits kLimits{5 * size_t(TX_DECODE_FREE_BYTES) + (1 << 20), 5.0 * TX_DECODE_BYTES_PER_BYTE + 2,
                                  2 * size_t(TX_DECODE_FREE_BYTES) + (1 << 16), 2.0 * TX_DECODE_BYTES_PER_BYTE + 1};

[[noreturn]] void broken(const char* what, long long a, long long b) {
  std::fprintf(stderr, "==fuzz_texture== %s (%lld, %lld)\n", what, a, b);
  __builtin_trap();
}

size_t dxt_level_bytes(int glformat, int w, int h) {
  size_t block = glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA ? 8 : 16;
  return static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * block;
}

// The record must describe its levels exactly: that is all the texture
// manager has to go on when it hands them to GL.
void check(const txBitmap* b) {
  if (b->width < 1 || b->height < 1 || b->width > TX_MAX_DIMENSION || b->height > TX_MAX_DIMENSION)
    broken("size", b->width, b->height);
  if (b->levels < 1 || b->levels > TX_MAX_LEVELS) broken("levels", b->levels, 0);
  int w = b->width, h = b->height;
  for (int l = 0; l < b->levels; l++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    size_t want;
    if (b->kind == TX_KIND_COMPRESSED) {
      want = dxt_level_bytes(b->format, w, h);
    } else if (b->kind == TX_KIND_RGB) {
      if (b->depth != 24 && b->depth != 32) broken("depth", b->depth, 0);
      if ((b->depth == 32) != (b->format != 0)) broken("format and depth disagree", b->format, b->depth);
      want = static_cast<size_t>(w) * h * (b->depth / 8);
    } else {
      broken("kind", b->kind, 0);
    }
    if (!b->images[l] || b->sizes[l] < 0 || static_cast<size_t>(b->sizes[l]) != want) broken("level size", l, b->sizes[l]);
    volatile uint8_t last = b->images[l][want - 1];
    (void)last;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t opt = data[0];
  tl_reset_options();
  tl_set_option(TX_OPT_DXT1, opt & 1);
  tl_set_option(TX_OPT_DXT3, opt >> 1 & 1);
  tl_set_option(TX_OPT_DXT5, opt >> 2 & 1);
  tl_set_option(TX_OPT_FLIP, !(opt >> 3 & 1));
  fuzz_budget::Scope budget(kLimits, size - 1);
  std::string error;
  txBitmap* b = tl_decode(data + 1, size - 1, "fuzz", error);
  if (b) check(b);
  else if (error.empty()) broken("refused without a reason", 0, 0);
  tl_free(&b);
  if (b) broken("tl_free left the pointer", 0, 0);
  return 0;
}
