// Image decoding for the texture loader module. TGA and DDS are read here
// through one bounds-checked reader; PNG, JPEG and BMP through stb_image.
#include "TL/tl_decode.h"

#include "TL/tl_stb.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Options {
  bool dxt1 = false, dxt3 = false, dxt5 = false;
  bool top_first = true; // option 3 = 1: first row is the picture's top row
} g_opt;

// Every byte of a file is read through this: a cursor and an end, nothing past it.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  size_t left() const { return size - pos; }
  bool skip(size_t n) {
    if (n > left()) return false;
    pos += n;
    return true;
  }
  bool u8(uint8_t& v) {
    if (left() < 1) return false;
    v = data[pos++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
    pos += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
        static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
    pos += 4;
    return true;
  }
  const uint8_t* take(size_t n) {
    if (n > left()) return nullptr;
    const uint8_t* p = data + pos;
    pos += n;
    return p;
  }
};

txBitmap* new_bitmap(const char* name) {
  auto* b = static_cast<txBitmap*>(std::calloc(1, sizeof(txBitmap)));
  if (b && name) b->name = strdup(name);
  return b;
}

std::string fmt(const char* f, long long a = 0, long long b = 0, long long c = 0, long long d = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

// The decoded-size rule of every format (see TX_DECODE_FREE_BYTES).
bool decoded_size_fits(size_t decoded, size_t file_size) {
  return decoded <= TX_DECODE_FREE_BYTES || file_size > SIZE_MAX / TX_DECODE_BYTES_PER_BYTE ||
         decoded - TX_DECODE_FREE_BYTES <= file_size * TX_DECODE_BYTES_PER_BYTE;
}

// Takes over a finished uncompressed image with one level.
txBitmap* single_level(const char* name, uint8_t* pixels, int w, int h, int channels, std::string& error) {
  txBitmap* b = new_bitmap(name);
  if (!b) {
    std::free(pixels);
    error = "out of memory";
    return nullptr;
  }
  b->kind = TX_KIND_RGB;
  b->format = channels == 4 ? 1 : 0;
  b->pitch = w * channels;
  b->width = w;
  b->height = h;
  b->depth = channels * 8;
  b->levels = 1;
  b->sizes[0] = w * h * channels;
  b->images[0] = pixels;
  return b;
}

// ---------------------------------------------------------------------------
// TGA: true colour, 24 or 32 bit, raw (type 2) or RLE (type 10).

txBitmap* decode_tga(const uint8_t* data, size_t size, const char* name, std::string& error) {
  Reader r{data, size};
  uint8_t id_length, cmap_type, type, cmap_bits, bpp, desc;
  uint16_t cmap_first, cmap_length, x0, y0, w, h;
  if (!r.u8(id_length) || !r.u8(cmap_type) || !r.u8(type) || !r.u16(cmap_first) || !r.u16(cmap_length) ||
      !r.u8(cmap_bits) || !r.u16(x0) || !r.u16(y0) || !r.u16(w) || !r.u16(h) || !r.u8(bpp) || !r.u8(desc)) {
    error = "TGA: file shorter than its 18-byte header";
    return nullptr;
  }
  if (cmap_type > 1) {
    error = "not a recognised image (PNG, JPEG, BMP, DDS or TGA)";
    return nullptr;
  }
  if (type != 2 && type != 10) {
    error = fmt("TGA: image type %lld not supported (24 or 32-bit true colour only)", type);
    return nullptr;
  }
  if (bpp != 24 && bpp != 32) {
    error = fmt("TGA: %lld bits per pixel not supported (24 or 32 only)", bpp);
    return nullptr;
  }
  int alpha_bits = desc & 15;
  if ((bpp == 24 && alpha_bits != 0) || (bpp == 32 && alpha_bits != 0 && alpha_bits != 8)) {
    error = fmt("TGA: %lld alpha bits do not fit %lld bits per pixel", alpha_bits, bpp);
    return nullptr;
  }
  if (desc & 0xC0) {
    error = "TGA: interleaved rows not supported";
    return nullptr;
  }
  if (w == 0 || h == 0 || w > TX_MAX_DIMENSION || h > TX_MAX_DIMENSION) {
    error = fmt("TGA: size %lldx%lld out of range", w, h);
    return nullptr;
  }
  size_t cmap_bytes = cmap_type == 1 ? static_cast<size_t>(cmap_length) * ((cmap_bits + 7) / 8) : 0;
  if (!r.skip(id_length) || !r.skip(cmap_bytes)) {
    error = "TGA: file ends inside its id field or colour map";
    return nullptr;
  }
  const int bytes_pp = bpp / 8;
  const size_t npix = static_cast<size_t>(w) * h;
  const size_t raw_bytes = npix * bytes_pp;
  if (type == 2 && r.left() < raw_bytes) {
    error = fmt("TGA: header says %lldx%lld (%lld bytes of pixels), file holds %lld", w, h,
                static_cast<long long>(raw_bytes), static_cast<long long>(r.left()));
    return nullptr;
  }
  if (type == 10) {
    // One packet of 1 + bytes_pp bytes covers at most 128 pixels.
    size_t min_bytes = (npix + 127) / 128 * (1 + bytes_pp);
    if (r.left() < min_bytes || !decoded_size_fits(raw_bytes, size)) {
      error = fmt("TGA: header says %lldx%lld, too many pixels for %lld bytes of RLE data", w, h,
                  static_cast<long long>(r.left()));
      return nullptr;
    }
  }
  // Pixels in file order first (BGR(A)), then placed into rows.
  std::vector<uint8_t> filepix(raw_bytes);
  if (type == 2) {
    std::memcpy(filepix.data(), r.take(raw_bytes), raw_bytes);
  } else {
    size_t done = 0;
    while (done < npix) {
      uint8_t head;
      if (!r.u8(head)) {
        error = fmt("TGA: RLE data ends after %lld of %lld pixels", static_cast<long long>(done),
                    static_cast<long long>(npix));
        return nullptr;
      }
      size_t count = (head & 127) + 1;
      if (count > npix - done) {
        error = "TGA: RLE packet runs past the last pixel";
        return nullptr;
      }
      const uint8_t* src = r.take(head & 128 ? bytes_pp : count * bytes_pp);
      if (!src) {
        error = fmt("TGA: RLE data ends after %lld of %lld pixels", static_cast<long long>(done),
                    static_cast<long long>(npix));
        return nullptr;
      }
      uint8_t* dst = filepix.data() + done * bytes_pp;
      if (head & 128)
        for (size_t i = 0; i < count; i++) std::memcpy(dst + i * bytes_pp, src, bytes_pp);
      else
        std::memcpy(dst, src, count * bytes_pp);
      done += count;
    }
  }
  auto* out = static_cast<uint8_t*>(std::malloc(raw_bytes));
  if (!out) {
    error = "out of memory";
    return nullptr;
  }
  const bool file_top_first = desc & 0x20;
  const bool right_to_left = desc & 0x10;
  const size_t row_bytes = static_cast<size_t>(w) * bytes_pp;
  for (int fr = 0; fr < h; fr++) {
    int picture_row = file_top_first ? fr : h - 1 - fr; // 0 = top
    int out_row = g_opt.top_first ? picture_row : h - 1 - picture_row;
    const uint8_t* s = filepix.data() + fr * row_bytes;
    uint8_t* d = out + out_row * row_bytes;
    for (int x = 0; x < w; x++) {
      const uint8_t* p = s + (right_to_left ? w - 1 - x : x) * bytes_pp;
      uint8_t* q = d + x * bytes_pp;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      if (bytes_pp == 4) q[3] = p[3];
    }
  }
  return single_level(name, out, w, h, bytes_pp, error);
}

// ---------------------------------------------------------------------------
// DXT blocks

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

// ---------------------------------------------------------------------------
// DDS

constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

uint32_t fourcc(const char* s) {
  return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16 |
         static_cast<uint32_t>(s[3]) << 24;
}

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

  bool gl_takes = glformat == TX_GL_DXT3 ? g_opt.dxt3 : glformat == TX_GL_DXT5 ? g_opt.dxt5 : g_opt.dxt1;
  // Stored blocks run top row first; only then can they go to GL unchanged.
  bool keep_compressed = gl_takes && g_opt.top_first;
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
      decode_dxt_level(glformat, src, w, h, g_opt.top_first, b->images[l]);
  }
  return b;
}

// ---------------------------------------------------------------------------
// PNG, JPEG, BMP

// stb_image sizes its buffer for a PNG chunk by the chunk's length field
// before it reads the chunk, so a few bytes can ask for any amount. Every
// chunk up to IEND must lie inside the file.
bool png_chunks_fit(const uint8_t* data, size_t size, std::string& error) {
  Reader r{data, size};
  r.skip(8); // the signature
  while (r.left() > 0) {
    const size_t at = r.pos;
    const uint8_t* head = r.take(8); // length (big-endian), type
    if (!head) {
      error = fmt("PNG: file ends inside the chunk header at offset %lld", static_cast<long long>(at));
      return false;
    }
    const uint32_t len = static_cast<uint32_t>(head[0]) << 24 | static_cast<uint32_t>(head[1]) << 16 |
                         static_cast<uint32_t>(head[2]) << 8 | head[3];
    if (!r.skip(len) || !r.skip(4)) { // data, CRC
      error = fmt("PNG: chunk at offset %lld says %lld bytes, the file holds %lld after its header",
                  static_cast<long long>(at), static_cast<long long>(len), static_cast<long long>(size - at - 8));
      return false;
    }
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
  }
  return true;
}

// stb_image builds a JPEG Huffman table by its 16 code counts without
// checking that they add up to at most 256, the room it has for one table's
// codes; more runs over the table. Every DHT segment is walked the way the
// decoder will read it and a table of more than 256 codes is refused. Bytes
// between segments are skipped up to the next 0xFF, as the decoder does
// before the frame header; inside a scan only 0xFF followed by a byte other
// than 0 and 0xFF starts a marker.
//
// A scan must also name only tables that a DHT segment before it defined:
// the decoder would otherwise decode through a table it never filled in.
// It reads a baseline scan with its DC and AC tables; a progressive one with
// its DC table for a first DC scan, none for a DC refinement, its AC table
// for an AC scan.
//
// Each scan decodes the whole picture, read from whatever data it has (zeros
// once that runs out), so scans are counted too: a baseline frame codes each
// of its components in one scan, a progressive one in at most
// kMaxProgressiveScans (encoders write about ten). Without that, 11 KB of
// scan headers over a 511 x 7433 frame took 1.3 s to decode; 32 scans over
// the largest frame a 1 KB file may have take 0.3 s.
constexpr int kMaxProgressiveScans = 32;

bool jpeg_tables_fit(const uint8_t* data, size_t size, std::string& error) {
  Reader r{data, size};
  r.skip(2); // SOI
  uint8_t b = 0;
  bool defined[2][4] = {}; // [DC, AC][table]
  bool progressive = false;
  int components = 4, scans = 0; // the frame's components, as far as known
  while (true) {
    // The next marker: 0xFF, any fill 0xFFs, then its code.
    do {
      if (!r.u8(b)) return true;
    } while (b != 0xFF);
    do {
      if (!r.u8(b)) return true;
    } while (b == 0xFF);
    const uint8_t marker = b;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
    if (marker == 0xD9) return true;                                                        // EOI
    const size_t at = r.pos - 2;
    uint8_t hi, lo;
    if (!r.u8(hi) || !r.u8(lo)) return true; // the decoder stops there too
    long left = (hi << 8 | lo) - 2;
    if (marker == 0xC4) {
      while (left > 0) {
        // Past the end of the file the decoder reads zeros: so does this.
        uint8_t counts[17] = {};
        const size_t have = r.left() < 17 ? r.left() : 17;
        if (have == 0) return true;
        std::memcpy(counts, r.take(have), have);
        if (counts[0] >> 4 < 2 && (counts[0] & 15) < 4) defined[counts[0] >> 4][counts[0] & 15] = true;
        int codes = 0;
        for (int i = 1; i < 17; i++) codes += counts[i];
        if (codes > 256) {
          error = fmt("JPEG: Huffman table at offset %lld holds %lld codes, 256 at most", static_cast<long long>(at),
                      codes);
          return false;
        }
        if (!r.skip(static_cast<size_t>(codes))) return true;
        left -= 17 + codes;
      }
      if (left != 0) {
        error = fmt("JPEG: Huffman tables at offset %lld run past their segment", static_cast<long long>(at));
        return false;
      }
      continue;
    }
    if (left < 0 || left > static_cast<long>(r.left())) return true;
    Reader seg{r.take(static_cast<size_t>(left)), static_cast<size_t>(left)};
    if (marker == 0xC2) progressive = true;
    if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && left >= 6 && seg.data[5] >= 1)
      components = seg.data[5];
    if (marker == 0xDA) {
      const int most = progressive ? kMaxProgressiveScans : components;
      if (++scans > most) {
        error = progressive ? fmt("JPEG: more than %lld scans in a progressive frame", most)
                            : fmt("JPEG: more scans than components (%lld) in a baseline frame", components);
        return false;
      }
    }
    uint8_t ns;
    if (marker == 0xDA && seg.u8(ns) && seg.left() >= 2u * ns + 3) {
      const uint8_t* comps = seg.take(2u * ns);
      const uint8_t ss = seg.data[seg.pos], ah = seg.data[seg.pos + 2] >> 4;
      const bool uses_dc = !progressive || (ss == 0 && ah == 0), uses_ac = !progressive || ss != 0;
      for (int i = 0; i < ns; i++) {
        const int dc = comps[2 * i + 1] >> 4, ac = comps[2 * i + 1] & 15;
        const bool dc_missing = uses_dc && dc < 4 && !defined[0][dc];
        if (dc_missing || (uses_ac && ac < 4 && !defined[1][ac])) {
          error = fmt(dc_missing ? "JPEG: scan at offset %lld uses DC Huffman table %lld, which no DHT segment defined"
                                 : "JPEG: scan at offset %lld uses AC Huffman table %lld, which no DHT segment defined",
                      static_cast<long long>(at), dc_missing ? dc : ac);
          return false;
        }
      }
    }
    // After a scan header, the entropy-coded data runs to the next marker,
    // which the loop above finds: 0xFF 0x00 is a data byte, skipped as "no length".
  }
}

txBitmap* decode_stb(const uint8_t* data, size_t size, const char* name, std::string& error) {
  const bool is_png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  if (is_png && !png_chunks_fit(data, size, error)) return nullptr;
  const bool is_jpeg = size >= 3 && std::memcmp(data, "\xFF\xD8\xFF", 3) == 0;
  if (is_jpeg && !jpeg_tables_fit(data, size, error)) return nullptr;
  int w = 0, h = 0, comp = 0;
  bool is16 = false;
  std::string why;
  if (!tl_stb_info(data, size, w, h, comp, is16, why)) {
    error = "unsupported image: " + why;
    return nullptr;
  }
  if (w <= 0 || h <= 0 || w > TX_MAX_DIMENSION || h > TX_MAX_DIMENSION) {
    error = fmt("size %lldx%lld out of range", w, h);
    return nullptr;
  }
  int want = (comp == 2 || comp == 4) ? 4 : 3;
  // The header alone sets what the decoder allocates; the data that would
  // fill it has not been looked at. Its largest block is the picture, at 16
  // bits a channel for a 16-bit PNG.
  const size_t pixel_bytes = static_cast<size_t>(w) * h * want * (is16 ? 2 : 1);
  if (!decoded_size_fits(pixel_bytes, size)) {
    error = fmt("image of %lldx%lld would decode to %lld bytes, more than a file of %lld bytes may", w, h,
                static_cast<long long>(pixel_bytes), static_cast<long long>(size));
    return nullptr;
  }
  unsigned char* pixels = tl_stb_load(data, size, want, !g_opt.top_first, w, h, why);
  if (!pixels) {
    error = "decode failed: " + why;
    return nullptr;
  }
  return single_level(name, pixels, w, h, want, error);
}

} // namespace

void tl_decode_dxt_block(int glformat, const uint8_t* block, uint8_t out[64]) {
  if (glformat == TX_GL_DXT1_RGB || glformat == TX_GL_DXT1_RGBA) {
    decode_color(block, false, glformat == TX_GL_DXT1_RGBA, out);
    return;
  }
  decode_color(block + 8, true, false, out);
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

void tl_reset_options() { g_opt = Options{}; }

void tl_set_option(int32_t option, int32_t value) {
  switch (option) {
  case TX_OPT_DXT1: g_opt.dxt1 = value != 0; break;
  case TX_OPT_DXT3: g_opt.dxt3 = value != 0; break;
  case TX_OPT_DXT5: g_opt.dxt5 = value != 0; break;
  case TX_OPT_FLIP: g_opt.top_first = value != 0; break;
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
  if (!data || size == 0) {
    error = "empty file";
    return nullptr;
  }
  auto starts = [&](const char* magic, size_t n) { return size >= n && std::memcmp(data, magic, n) == 0; };
  if (starts("DDS ", 4)) return decode_dds(data, size, name, error);
  if (starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("BM", 2)) return decode_stb(data, size, name, error);
  return decode_tga(data, size, name, error);
}

txBitmap* tl_load_file(const char* filename, std::string& error) {
  if (!filename) {
    error = "no file name";
    return nullptr;
  }
  std::string path(filename);
  for (char& c : path)
    if (c == '\\') c = '/';
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return nullptr;
  }
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path;
    return nullptr;
  }
  return tl_decode(data.data(), data.size(), filename, error);
}
