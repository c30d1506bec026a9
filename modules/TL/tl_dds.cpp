// DDS for the texture loader: DXT1, DXT3 and DXT5 with their stored mip
// levels, kept compressed for GL or decoded to RGBA block by block.
#include "TL/tl_internal.h"

#include <cstdlib>
#include <cstring>

namespace tl {
namespace {

void color565(uint16_t c, uint8_t out[3]) {
  int r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
  out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
  out[1] = static_cast<uint8_t>(g << 2 | g >> 4);
  out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

// The colour half of a block (8 bytes). four_colour: DXT3/5 always use the
// four-colour mode; DXT1 uses it only when colour 0 > colour 1.
void decode_color(const uint8_t* b, bool four_colour_always, bool punch_alpha, uint8_t out[64]) {
  uint16_t c0 = static_cast<uint16_t>(b[0] | b[1] << 8), c1 = static_cast<uint16_t>(b[2] | b[3] << 8);
  uint8_t pal[4][4];
  color565(c0, pal[0]);
  color565(c1, pal[1]);
  pal[0][3] = pal[1][3] = pal[2][3] = pal[3][3] = 255;
  if (four_colour_always || c0 > c1) {
    for (int k = 0; k < 3; k++) {
      pal[2][k] = static_cast<uint8_t>((2 * pal[0][k] + pal[1][k]) / 3);
      pal[3][k] = static_cast<uint8_t>((pal[0][k] + 2 * pal[1][k]) / 3);
    }
  } else {
    for (int k = 0; k < 3; k++) {
      pal[2][k] = static_cast<uint8_t>((pal[0][k] + pal[1][k]) / 2);
      pal[3][k] = 0;
    }
    pal[3][3] = punch_alpha ? 0 : 255;
  }
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      int idx = b[4 + y] >> (2 * x) & 3;
      std::memcpy(out + (y * 4 + x) * 4, pal[idx], 4);
    }
}

size_t dxt_block_bytes(int glformat) {
  return glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA ? 8 : 16;
}

size_t dxt_level_bytes(int glformat, int w, int h) {
  return static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * dxt_block_bytes(glformat);
}

// One level of blocks to RGBA rows, top row first or bottom row first.
void decode_dxt_level(int glformat, const uint8_t* src, int w, int h, bool top_first, uint8_t* out) {
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  const size_t bb = dxt_block_bytes(glformat);
  uint8_t px[64];
  for (int by = 0; by < bh; by++)
    for (int bx = 0; bx < bw; bx++) {
      tl_decode_dxt_block(glformat, src + (static_cast<size_t>(by) * bw + bx) * bb, px);
      for (int y = 0; y < 4; y++) {
        int row = by * 4 + y;
        if (row >= h) break;
        int out_row = top_first ? row : h - 1 - row;
        for (int x = 0; x < 4; x++) {
          int col = bx * 4 + x;
          if (col >= w) break;
          std::memcpy(out + (static_cast<size_t>(out_row) * w + col) * 4, px + (y * 4 + x) * 4, 4);
        }
      }
    }
}

constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

uint32_t fourcc(const char* s) {
  return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16 |
         static_cast<uint32_t>(s[3]) << 24;
}

} // namespace

txBitmap* decode_dds(const uint8_t* data, size_t size, const char* name, std::string& error) {
  Reader r{data, size};
  uint32_t magic, hsize, flags, height, width, pitch, depth, mips;
  uint32_t pfsize, pfflags, pffourcc, caps, caps2;
  if (!r.u32(magic) || !r.u32(hsize) || !r.u32(flags) || !r.u32(height) || !r.u32(width) || !r.u32(pitch) ||
      !r.u32(depth) || !r.u32(mips) || !r.skip(11 * 4) || !r.u32(pfsize) || !r.u32(pfflags) || !r.u32(pffourcc) ||
      !r.skip(5 * 4) || !r.u32(caps) || !r.u32(caps2) || !r.skip(3 * 4)) {
    error = "DDS: file shorter than its 128-byte header";
    return nullptr;
  }
  if (hsize != 124 || pfsize != 32) {
    error = fmt("DDS: header size %lld / pixel format size %lld, expected 124 / 32", hsize, pfsize);
    return nullptr;
  }
  int glformat;
  if (!(pfflags & DDPF_FOURCC)) {
    error = "DDS: uncompressed pixel formats not supported (DXT1, DXT3, DXT5 only)";
    return nullptr;
  } else if (pffourcc == fourcc("DXT1")) {
    glformat = (pfflags & DDPF_ALPHAPIXELS) ? TX_GL_DXT1_RGBA : TX_GL_DXT1_RGB;
  } else if (pffourcc == fourcc("DXT3")) {
    glformat = TX_GL_DXT3;
  } else if (pffourcc == fourcc("DXT5")) {
    glformat = TX_GL_DXT5;
  } else {
    char cc[5] = {static_cast<char>(pffourcc), static_cast<char>(pffourcc >> 8), static_cast<char>(pffourcc >> 16),
                  static_cast<char>(pffourcc >> 24), 0};
    for (int i = 0; i < 4; i++)
      if (cc[i] < 32 || cc[i] > 126) cc[i] = '?';
    error = std::string("DDS: compression '") + cc + "' not supported (DXT1, DXT3, DXT5 only)";
    return nullptr;
  }
  if (caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) {
    error = "DDS: cube maps and volume textures not supported";
    return nullptr;
  }
  if (width == 0 || height == 0 || width > TX_MAX_DIMENSION || height > TX_MAX_DIMENSION) {
    error = fmt("DDS: size %lldx%lld out of range", width, height);
    return nullptr;
  }
  int levels = (flags & DDSD_MIPMAPCOUNT) && mips > 0 ? static_cast<int>(mips > 1000 ? 1000 : mips) : 1;
  int chain = 1;
  for (uint32_t m = width > height ? width : height; m > 1; m >>= 1) chain++;
  if (levels > chain || levels > TX_MAX_LEVELS) {
    error = fmt("DDS: %lld mip levels, a %lldx%lld image has at most %lld", levels, width, height,
                chain < TX_MAX_LEVELS ? chain : TX_MAX_LEVELS);
    return nullptr;
  }
  size_t need = 0;
  for (int l = 0, w = width, h = height; l < levels; l++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    need += dxt_level_bytes(glformat, w, h);
  if (r.left() < need) {
    error = fmt("DDS: header needs %lld bytes of image data for %lld levels, file holds %lld",
                static_cast<long long>(need), levels, static_cast<long long>(r.left()));
    return nullptr;
  }

  bool gl_takes = glformat == TX_GL_DXT3 ? options().dxt3 : glformat == TX_GL_DXT5 ? options().dxt5 : options().dxt1;
  // Stored blocks run top row first; only then can they go to GL unchanged.
  bool keep_compressed = gl_takes && options().top_first;
  txBitmap* b = new_bitmap(name);
  if (!b) {
    error = "out of memory";
    return nullptr;
  }
  b->width = static_cast<int32_t>(width);
  b->height = static_cast<int32_t>(height);
  b->levels = levels;
  if (keep_compressed) {
    b->kind = TX_KIND_COMPRESSED;
    b->format = glformat;
    b->depth = glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA ? 4 : 8;
    b->pitch = static_cast<int32_t>((width + 3) / 4 * dxt_block_bytes(glformat));
  } else {
    b->kind = TX_KIND_RGB;
    b->format = 1;
    b->depth = 32;
    b->pitch = static_cast<int32_t>(width * 4);
  }
  for (int l = 0, w = width, h = height; l < levels; l++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    size_t bytes = dxt_level_bytes(glformat, w, h);
    const uint8_t* src = r.take(bytes);
    size_t out_bytes = keep_compressed ? bytes : static_cast<size_t>(w) * h * 4;
    b->images[l] = static_cast<uint8_t*>(std::malloc(out_bytes));
    if (!b->images[l]) {
      tl_free(&b);
      error = "out of memory";
      return nullptr;
    }
    b->sizes[l] = static_cast<int32_t>(out_bytes);
    if (keep_compressed)
      std::memcpy(b->images[l], src, bytes);
    else
      decode_dxt_level(glformat, src, w, h, options().top_first, b->images[l]);
  }
  return b;
}

} // namespace tl

void tl_decode_dxt_block(int glformat, const uint8_t* block, uint8_t out[64]) {
  if (glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA) {
    tl::decode_color(block, false, glformat == TX_GL_DXT1_RGBA, out);
    return;
  }
  tl::decode_color(block + 8, true, false, out);
  if (glformat == TX_GL_DXT3) {
    for (int i = 0; i < 16; i++) {
      int a = block[i / 2] >> (4 * (i & 1)) & 15;
      out[i * 4 + 3] = static_cast<uint8_t>(a * 17);
    }
    return;
  }
  uint8_t a[8];
  a[0] = block[0];
  a[1] = block[1];
  if (a[0] > a[1]) {
    for (int k = 1; k < 7; k++) a[k + 1] = static_cast<uint8_t>(((7 - k) * a[0] + k * a[1]) / 7);
  } else {
    for (int k = 1; k < 5; k++) a[k + 1] = static_cast<uint8_t>(((5 - k) * a[0] + k * a[1]) / 5);
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; i++) out[i * 4 + 3] = a[bits >> (3 * i) & 7];
}
