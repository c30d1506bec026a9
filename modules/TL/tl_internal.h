// What the format decoders of the texture loader share. Private to the
// decoders: nothing outside modules/TL includes it.
#pragma once
#include "TL/tl_decode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tl {

struct Options {
  bool dxt1 = false, dxt3 = false, dxt5 = false;
  bool top_first = true; // option 3 = 1: first row is the picture's top row
};
const Options& options();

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

txBitmap* new_bitmap(const char* name);
// printf-style text of up to four integer arguments.
std::string fmt(const char* f, long long a = 0, long long b = 0, long long c = 0, long long d = 0);
// The decoded-size rule of every format (see TX_DECODE_FREE_BYTES).
bool decoded_size_fits(size_t decoded, size_t file_size);
// A channel of `bits` bits (1 to 32) to 8: narrower ones repeat their bits
// (5 bits abcde give abcdeabc, as GL widens them), wider ones keep their top 8.
uint8_t widen_bits(uint32_t v, int bits);
// Takes over a finished uncompressed image with one level (3 or 4 channels).
txBitmap* single_level(const char* name, uint8_t* pixels, int w, int h, int channels, std::string& error);

// One decoder per family, picked by tl_decode from the file's first bytes.
txBitmap* decode_tga(const uint8_t* data, size_t size, const char* name, std::string& error);
txBitmap* decode_dds(const uint8_t* data, size_t size, const char* name, std::string& error);
txBitmap* decode_stb(const uint8_t* data, size_t size, const char* name, std::string& error);

} // namespace tl
