// TGA for the texture loader: true colour, 24 or 32 bit, raw (type 2) or RLE
// (type 10), either origin, read through the bounds-checked reader.
#include "TL/tl_internal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tl {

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
    int out_row = options().top_first ? picture_row : h - 1 - picture_row;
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

} // namespace tl
