// PNG, JPEG and BMP for the texture loader: checks on the file before
// stb_image sees it (what the decoder would size or index by without
// checking), then the decode through the guard of tl_stb.cpp.
#include "TL/tl_internal.h"
#include "TL/tl_stb.h"

#include <cstring>

namespace tl {
namespace {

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

} // namespace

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
  unsigned char* pixels = tl_stb_load(data, size, want, !options().top_first, w, h, why);
  if (!pixels) {
    error = "decode failed: " + why;
    return nullptr;
  }
  return single_level(name, pixels, w, h, want, error);
}

} // namespace tl
