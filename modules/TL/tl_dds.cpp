// DDS for the texture loader, with their stored mip levels: DXT1, DXT3 and
// DXT5, kept compressed for GL or decoded to RGBA block by block; and
// uncompressed RGB, RGBA and luminance of 8 to 32 bits a pixel, laid out by
// the header's channel masks (BGRA, RGBA, BGRX, 24-bit, 565 ...).
#include "TL/tl_internal.h"

#include <cstdlib>
#include <cstring>

namespace tl {
namespace {

// Turns a DDS file in memory into a txBitmap with its mip levels. decode_dds reads the header in
// order, settles on a DXT format or a channel layout, and proves that the file holds the levels
// before it allocates. It then walks the levels from largest to smallest, copying blocks, decoding
// them or converting pixels, as the shared loader options decide. DXT decoding goes through
// tl_decode_dxt_block, which fills a 4 x 4 RGBA square that the level decoder clips and places.
void color565(uint16_t c, uint8_t out[3]) {
  out[0] = widen_bits(c >> 11 & 31, 5);
  out[1] = widen_bits(c >> 5 & 63, 6);
  out[2] = widen_bits(c & 31, 5);
}

// The colour half of a block (8 bytes). four_colour: DXT3/5 always use the
// four-colour mode; DXT1 uses it only when colour 0 > colour 1.
void decode_color(const uint8_t* b, bool four_colour_always, bool punch_alpha, uint8_t out[64]) {
  uint16_t c0 = static_cast<uint16_t>(b[0] | b[1] << 8), c1 = static_cast<uint16_t>(b[2] | b[3] << 8);
  uint8_t pal[4][4];
  color565(c0, pal[0]);
  color565(c1, pal[1]);
  pal[0][3] = pal[1][3] = pal[2][3] = pal[3][3] = 255;
  // The raw 16-bit values are compared, so the order in which a file stores its two colours
  // selects the mode. For channel ends 255 and 0 the four-colour mode adds 170 and 85; the other
  // mode adds 127 and black.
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
    // The fourth entry is black in both cases, but see-through just for the DXT1 format with
    // alpha.
    pal[3][3] = punch_alpha ? 0 : 255;
  }
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      // One byte holds a row, leftmost pixel in the lowest two bits: 0xE4 gives indices 0, 1, 2, 3
      // from left to right.
      int idx = b[4 + y] >> (2 * x) & 3;
      std::memcpy(out + (y * 4 + x) * 4, pal[idx], 4);
    }
}

size_t dxt_block_bytes(int glformat) {
  return glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA ? 8 : 16;
}

size_t dxt_level_bytes(int glformat, int w, int h) {
  // Partial blocks count as whole ones: a 5 x 3 level takes 2 x 1 blocks, 16 bytes in DXT1, and a
  // 1 x 1 level still takes a full block.
  return static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * dxt_block_bytes(glformat);
}

// One level of blocks to RGBA rows, top row first or bottom row first.
void decode_dxt_level(int glformat, const uint8_t* src, int w, int h, bool top_first, uint8_t* out) {
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  const size_t bb = dxt_block_bytes(glformat);
  uint8_t px[64];
  for (int by = 0; by < bh; by++)
    for (int bx = 0; bx < bw; bx++) {
      // The whole square is decoded even at the right and bottom edges; the two breaks below drop
      // the pixels outside the level, so out needs just w * h * 4 bytes.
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
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

uint32_t fourcc(const char* s) {
  // The first character lands in the low byte, matching how the header stores the code as a
  // little-endian number.
  return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16 |
         static_cast<uint32_t>(s[3]) << 24;
}

// One channel of an uncompressed pixel: where its bits are.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  // A channel without bits reads as 255, which makes pixels opaque when there is no alpha mask.
  uint8_t of(uint32_t pixel) const { return bits ? widen_bits((pixel & mask) >> shift, bits) : 255; }
};

// An uncompressed layout: bytes per pixel and the channels' masks, red,
// green, blue, alpha (luminance files name one mask for all three colours).
struct Layout {
  int bytes = 0;
  Channel ch[4];
  bool alpha() const { return ch[3].bits != 0; }
};

// A mask must be one run of bits inside the pixel; none for alpha is allowed.
bool channel_from(uint32_t mask, int pixel_bits, Channel& c) {
  c = Channel{};
  if (mask == 0) return true;
  // The width test comes first because shifting a 32-bit value by 32 is undefined.
  if (pixel_bits < 32 && mask >> pixel_bits) return false;
  c.mask = mask;
  while (!(mask & 1)) mask >>= 1, c.shift++;
  while (mask & 1) mask >>= 1, c.bits++;
  // Bits left over mean a second run. 0x07E0 ends at zero with shift 5 and 6 bits, while 0x5 stops
  // after its first bit with 0x2 remaining and is refused.
  return mask == 0;
}

bool uncompressed_layout(uint32_t pfflags, uint32_t bit_count, const uint32_t masks[4], Layout& l,
                         std::string& error) {
  if (!(pfflags & (DDPF_RGB | DDPF_LUMINANCE))) {
    error = pfflags & DDPF_ALPHA ? "DDS: alpha-only pixel format not supported"
                                 : fmt("DDS: pixel format flags 0x%llx name neither compression nor RGB", pfflags);
    return false;
  }
  if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) {
    error = fmt("DDS: %lld bits per pixel not supported (8, 16, 24 or 32)", bit_count);
    return false;
  }
  l.bytes = static_cast<int>(bit_count / 8);
  // RGB wins when a file sets both flags.
  const bool luminance = !(pfflags & DDPF_RGB);
  // The alpha mask counts only when its flag is set; otherwise stray bits there are ignored and
  // the output has three channels.
  const uint32_t alpha_mask = pfflags & DDPF_ALPHAPIXELS ? masks[3] : 0;
  const uint32_t use[4] = {masks[0], luminance ? masks[0] : masks[1], luminance ? masks[0] : masks[2], alpha_mask};
  static const char* const names[4] = {"red", "green", "blue", "alpha"};
  // channel_from accepts an empty mask, so a missing colour mask has to be refused here.
  for (int i = 0; i < 4; i++)
    if (!channel_from(use[i], static_cast<int>(bit_count), l.ch[i]) || (i < 3 && use[i] == 0)) {
      error = std::string("DDS: ") + names[i] + fmt(" mask 0x%llx is not one run of bits inside a %lld-bit pixel",
                                                    use[i], bit_count);
      return false;
    }
  return true;
}

// One level of uncompressed pixels to RGB or RGBA rows.
void convert_level(const Layout& l, const uint8_t* src, int w, int h, bool top_first, uint8_t* out) {
  const int channels = l.alpha() ? 4 : 3;
  for (int y = 0; y < h; y++) {
    const uint8_t* s = src + static_cast<size_t>(y) * w * l.bytes;
    uint8_t* d = out + static_cast<size_t>(top_first ? y : h - 1 - y) * w * channels;
    for (int x = 0; x < w; x++, s += l.bytes, d += channels) {
      uint32_t pixel = 0;
      // Builds the pixel low byte first, the order the masks assume: bytes 00 F8 become 0xF800,
      // full red under a 565 mask.
      for (int k = 0; k < l.bytes; k++) pixel |= static_cast<uint32_t>(s[k]) << (8 * k);
      for (int c = 0; c < channels; c++) d[c] = l.ch[c].of(pixel);
    }
  }
}

} // namespace

txBitmap* decode_dds(const uint8_t* data, size_t size, const char* name, std::string& error) {
  Reader r{data, size};
  uint32_t magic, hsize, flags, height, width, pitch, depth, mips;
  uint32_t pfsize, pfflags, pffourcc, bit_count, masks[4], caps, caps2;
  // The fields are positional, so the order of these reads must not change. Together they consume
  // 128 bytes and leave the reader at the first level's data.
  if (!r.u32(magic) || !r.u32(hsize) || !r.u32(flags) || !r.u32(height) || !r.u32(width) || !r.u32(pitch) ||
      !r.u32(depth) || !r.u32(mips) || !r.skip(11 * 4) || !r.u32(pfsize) || !r.u32(pfflags) || !r.u32(pffourcc) ||
      !r.u32(bit_count) || !r.u32(masks[0]) || !r.u32(masks[1]) || !r.u32(masks[2]) || !r.u32(masks[3]) ||
      !r.u32(caps) || !r.u32(caps2) || !r.skip(3 * 4)) {
    error = "DDS: file shorter than its 128-byte header";
    return nullptr;
  }
  if (hsize != 124 || pfsize != 32) {
    error = fmt("DDS: header size %lld / pixel format size %lld, expected 124 / 32", hsize, pfsize);
    return nullptr;
  }
  int glformat = 0; // 0: uncompressed, in `layout`
  Layout layout;
  if (!(pfflags & DDPF_FOURCC)) {
    if (!uncompressed_layout(pfflags, bit_count, masks, layout, error)) return nullptr;
  } else if (pffourcc == fourcc("DXT1")) {
    glformat = (pfflags & DDPF_ALPHAPIXELS) ? TX_GL_DXT1_RGBA : TX_GL_DXT1_RGB;
  } else if (pffourcc == fourcc("DXT3")) {
    glformat = TX_GL_DXT3;
  } else if (pffourcc == fourcc("DXT5")) {
    glformat = TX_GL_DXT5;
  } else {
    char cc[5] = {static_cast<char>(pffourcc), static_cast<char>(pffourcc >> 8), static_cast<char>(pffourcc >> 16),
                  static_cast<char>(pffourcc >> 24), 0};
    // Unprintable bytes become question marks to keep the message readable.
    for (int i = 0; i < 4; i++)
      if (cc[i] < 32 || cc[i] > 126) cc[i] = '?';
    error = std::string("DDS: compression '") + cc + "' not supported (DXT1, DXT3, DXT5 or uncompressed)";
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
  // Without the flag or with a zero count there is one level. The clamp keeps a huge count from
  // turning negative in the cast, and 1000 is still refused below.
  int levels = (flags & DDSD_MIPMAPCOUNT) && mips > 0 ? static_cast<int>(mips > 1000 ? 1000 : mips) : 1;
  int chain = 1;
  // Counts the halvings of the longer side down to 1: 256 x 64 gives a chain of 9.
  for (uint32_t m = width > height ? width : height; m > 1; m >>= 1) chain++;
  if (levels > chain || levels > TX_MAX_LEVELS) {
    error = fmt("DDS: %lld mip levels, a %lldx%lld image has at most %lld", levels, width, height,
                chain < TX_MAX_LEVELS ? chain : TX_MAX_LEVELS);
    return nullptr;
  }
  // Stored bytes of one level: DXT blocks, or rows of whole pixels with
  // nothing between them.
  auto level_bytes = [&](int w, int h) {
    return glformat ? dxt_level_bytes(glformat, w, h) : static_cast<size_t>(w) * h * layout.bytes;
  };
  // Totals the stored sizes before anything is allocated, so a short file cannot cost memory. A 4
  // x 4 DXT1 image with three levels needs 8 + 8 + 8 = 24 bytes.
  size_t need = 0;
  for (int l = 0, w = width, h = height; l < levels; l++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    need += level_bytes(w, h);
  if (r.left() < need) {
    error = fmt("DDS: header needs %lld bytes of image data for %lld levels, file holds %lld",
                static_cast<long long>(need), levels, static_cast<long long>(r.left()));
    return nullptr;
  }

  // Uncompressed files also fall through to the dxt1 option, without effect, since keep_compressed
  // requires a DXT format.
  bool gl_takes = glformat == TX_GL_DXT3 ? options().dxt3 : glformat == TX_GL_DXT5 ? options().dxt5 : options().dxt1;
  // Stored blocks run top row first; only then can they go to GL unchanged.
  bool keep_compressed = glformat && gl_takes && options().top_first;
  // Decoded DXT always has four channels, even DXT1 without alpha, because the block decoder
  // writes RGBA.
  const int channels = glformat || layout.alpha() ? 4 : 3;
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
    // Average bits per pixel: 8 bytes for 16 pixels is 4, 16 bytes is 8.
    b->depth = glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA ? 4 : 8;
    b->pitch = static_cast<int32_t>((width + 3) / 4 * dxt_block_bytes(glformat));
  } else {
    b->kind = TX_KIND_RGB;
    b->format = channels == 4 ? 1 : 0;
    b->depth = channels * 8;
    b->pitch = static_cast<int32_t>(width * channels);
  }
  for (int l = 0, w = width, h = height; l < levels; l++, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    size_t bytes = level_bytes(w, h);
    // Each take moves the reader on, so the levels must be visited in file order; the check
    // against need covers their sum.
    const uint8_t* src = r.take(bytes);
    size_t out_bytes = keep_compressed ? bytes : static_cast<size_t>(w) * h * channels;
    b->images[l] = static_cast<uint8_t*>(std::malloc(out_bytes));
    if (!b->images[l]) {
      tl_free(&b);
      error = "out of memory";
      return nullptr;
    }
    b->sizes[l] = static_cast<int32_t>(out_bytes);
    if (keep_compressed)
      std::memcpy(b->images[l], src, bytes);
    else if (glformat)
      decode_dxt_level(glformat, src, w, h, options().top_first, b->images[l]);
    else
      convert_level(layout, src, w, h, options().top_first, b->images[l]);
  }
  return b;
}

} // namespace tl

void tl_decode_dxt_level(int glformat, const uint8_t* blocks, int w, int h, uint8_t* out_rgba) {
  tl::decode_dxt_level(glformat, blocks, w, h, true, out_rgba);
}

void tl_decode_dxt_block(int glformat, const uint8_t* block, uint8_t out[64]) {
  // DXT1 blocks are 8 bytes and the others 16. Any format not named in this function is decoded as
  // DXT5.
  if (glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA) {
    tl::decode_color(block, false, glformat == TX_GL_DXT1_RGBA, out);
    return;
  }
  // The colours sit in the second half of the block. They are decoded first because decode_color
  // also writes alpha, which the code below then replaces.
  tl::decode_color(block + 8, true, false, out);
  if (glformat == TX_GL_DXT3) {
    for (int i = 0; i < 16; i++) {
      // Two pixels share a byte, the low four bits first. Multiplying by 17 spreads 0..15 over
      // 0..255: 8 becomes 136 and 15 becomes 255.
      int a = block[i / 2] >> (4 * (i & 1)) & 15;
      out[i * 4 + 3] = static_cast<uint8_t>(a * 17);
    }
    return;
  }
  uint8_t a[8];
  a[0] = block[0];
  a[1] = block[1];
  // A larger first value selects six steps between the ends: 200 and 60 give 180 down to 80.
  // Otherwise, equal values included, there are four steps plus fixed 0 and 255.
  if (a[0] > a[1]) {
    for (int k = 1; k < 7; k++) a[k + 1] = static_cast<uint8_t>(((7 - k) * a[0] + k * a[1]) / 7);
  } else {
    for (int k = 1; k < 5; k++) a[k + 1] = static_cast<uint8_t>(((5 - k) * a[0] + k * a[1]) / 5);
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  // Sixteen 3-bit indices fill 48 bits and cross byte borders, so they are gathered into one
  // 64-bit number, pixel 0 lowest.
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; i++) out[i * 4 + 3] = a[bits >> (3 * i) & 7];
}
