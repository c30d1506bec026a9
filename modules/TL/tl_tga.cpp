// TGA for the texture loader, read through the bounds-checked reader: every
// kind real data ships, raw or RLE, either origin. True colour of 15, 16, 24
// or 32 bits (types 2, 10), grey of 8 bits or grey and alpha of 16 (3, 11),
// and colour-mapped with 8- or 16-bit indices into a map of 15-, 16-, 24- or
// 32-bit entries (1, 9). Grey comes out as RGB: the texture manager takes
// RGB or RGBA only.
#include "TL/tl_internal.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tl {
namespace {

using Rgba = std::array<uint8_t, 4>;

// One stored colour (a pixel or a map entry) of 15, 16, 24 or 32 bits, B G R
// (A) in the file, to RGBA. In 15/16-bit colours the top bit is alpha only
// when the caller says the file has an alpha bit.
Rgba colour(const uint8_t* p, int bits, bool alpha_bit) {
  if (bits == 15 || bits == 16) {
    const unsigned v = p[0] | p[1] << 8;
    return {widen_bits(v >> 10 & 31, 5), widen_bits(v >> 5 & 31, 5), widen_bits(v & 31, 5),
            static_cast<uint8_t>(bits == 16 && alpha_bit && !(v & 0x8000) ? 0 : 255)};
  }
  return {p[2], p[1], p[0], static_cast<uint8_t>(bits == 32 ? p[3] : 255)};
}

} // namespace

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
  if (type == 0) {
    error = "TGA: image type 0 holds no image data";
    return nullptr;
  }
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
    error = fmt("TGA: image type %lld not supported (1, 2, 3 and their RLE forms 9, 10, 11 are)", type);
    return nullptr;
  }
  const bool mapped = (type & 7) == 1, grey = (type & 7) == 3, rle = type & 8;
  // The descriptor's alpha-bit count is left out of the layout, which the
  // bits per pixel decide: writers leave stray counts (8 on 24-bit files).
  // Only a 16-bit pixel needs it, to tell an alpha bit from an unused one;
  // 16-bit map entries are colour only, as other decoders read them.
  const bool alpha_bit = (desc & 15) != 0;
  if (mapped) {
    if (cmap_type != 1) {
      error = "TGA: colour-mapped image without a colour map";
      return nullptr;
    }
    if (bpp != 8 && bpp != 16) {
      error = fmt("TGA: colour-mapped image with %lld-bit indices not supported (8 or 16)", bpp);
      return nullptr;
    }
    if (cmap_bits != 15 && cmap_bits != 16 && cmap_bits != 24 && cmap_bits != 32) {
      error = fmt("TGA: colour map entries of %lld bits not supported (15, 16, 24 or 32)", cmap_bits);
      return nullptr;
    }
    if (cmap_length == 0) {
      error = "TGA: colour map with no entries";
      return nullptr;
    }
  } else if ((grey && bpp != 8 && bpp != 16) || (!grey && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)) {
    error = fmt(grey ? "TGA: %lld-bit grey not supported (8, or 16 with alpha)"
                     : "TGA: %lld-bit true colour not supported (15, 16, 24 or 32)",
                bpp);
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
  if (!r.skip(id_length)) {
    error = "TGA: file ends inside its id field";
    return nullptr;
  }
  // The map is read whatever the type (a true-colour file may carry one
  // unused); a mapped image looks its pixels up in it.
  const size_t entry_bytes = (cmap_bits + 7u) / 8u;
  const uint8_t* cmap = cmap_type == 1 ? r.take(cmap_length * entry_bytes) : nullptr;
  if (cmap_type == 1 && !cmap) {
    error = fmt("TGA: file ends inside its colour map (%lld entries of %lld bits)", cmap_length, cmap_bits);
    return nullptr;
  }
  std::vector<Rgba> map;
  if (mapped)
    for (size_t i = 0; i < cmap_length; i++) map.push_back(colour(cmap + i * entry_bytes, cmap_bits, false));

  const int bytes_pp = (bpp + 7) / 8;
  const int channels = grey ? (bpp == 16 ? 4 : 3)
                       : mapped ? (cmap_bits == 32 ? 4 : 3)
                                : (bpp == 32 || (bpp == 16 && alpha_bit) ? 4 : 3);
  const size_t npix = static_cast<size_t>(w) * h;
  const size_t raw_bytes = npix * bytes_pp, out_bytes = npix * channels;
  if (!rle && r.left() < raw_bytes) {
    error = fmt("TGA: header says %lldx%lld (%lld bytes of pixels), file holds %lld", w, h,
                static_cast<long long>(raw_bytes), static_cast<long long>(r.left()));
    return nullptr;
  }
  if (rle) {
    // One packet of 1 + bytes_pp bytes covers at most 128 pixels.
    size_t min_bytes = (npix + 127) / 128 * (1 + bytes_pp);
    if (r.left() < min_bytes || !decoded_size_fits(out_bytes > raw_bytes ? out_bytes : raw_bytes, size)) {
      error = fmt("TGA: header says %lldx%lld, too many pixels for %lld bytes of RLE data", w, h,
                  static_cast<long long>(r.left()));
      return nullptr;
    }
  }
  // Pixels in file order first, then placed into rows.
  std::vector<uint8_t> filepix(raw_bytes);
  if (!rle) {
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
  auto* out = static_cast<uint8_t*>(std::malloc(out_bytes));
  if (!out) {
    error = "out of memory";
    return nullptr;
  }
  // An index outside the map is opaque black: the map gives no colour for it.
  const Rgba outside = {0, 0, 0, 255};
  const bool file_top_first = desc & 0x20;
  const bool right_to_left = desc & 0x10;
  const size_t row_bytes = static_cast<size_t>(w) * bytes_pp;
  for (int fr = 0; fr < h; fr++) {
    int picture_row = file_top_first ? fr : h - 1 - fr; // 0 = top
    int out_row = options().top_first ? picture_row : h - 1 - picture_row;
    const uint8_t* s = filepix.data() + fr * row_bytes;
    uint8_t* d = out + static_cast<size_t>(out_row) * w * channels;
    for (int x = 0; x < w; x++) {
      const uint8_t* p = s + (right_to_left ? w - 1 - x : x) * bytes_pp;
      Rgba c;
      if (mapped) {
        const int index = (bytes_pp == 2 ? p[0] | p[1] << 8 : p[0]) - cmap_first;
        c = index >= 0 && index < static_cast<int>(map.size()) ? map[index] : outside;
      } else if (grey) {
        c = {p[0], p[0], p[0], static_cast<uint8_t>(bytes_pp == 2 ? p[1] : 255)};
      } else {
        c = colour(p, bpp, alpha_bit);
      }
      std::memcpy(d + x * channels, c.data(), channels);
    }
  }
  return single_level(name, out, w, h, channels, error);
}

} // namespace tl
