// The texture loader's decoders: the options, the choice of decoder by the
// file's first bytes, file reading and the record's life. The formats live in
// tl_tga.cpp, tl_dds.cpp and tl_stb_checks.cpp.
#include "TL/tl_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tl {

namespace {
// Turns a path or a memory block into a heap-allocated txBitmap: tl_load_file reads the whole file
// and passes it to tl_decode, which hands it to one decoder. A failure comes back as null with the
// reason in error; a result is released with tl_free. The setters write the shared g_opt, which
// decoders read through options(), so set options before decoding.
Options g_opt;
} // namespace

const Options& options() { return g_opt; }

txBitmap* new_bitmap(const char* name) {
  // Zeroed, so image slots no decoder fills stay null and tl_free can free them all.
  auto* b = static_cast<txBitmap*>(std::calloc(1, sizeof(txBitmap)));
  if (b && name) b->name = strdup(name);
  return b;
}

std::string fmt(const char* f, long long a, long long b, long long c, long long d) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

bool decoded_size_fits(size_t decoded, size_t file_size) {
  // The order matters: the first test keeps the subtraction from wrapping, the second keeps the
  // product from overflowing. A 1000-byte file may decode to 16777216 + 8000 bytes.
  return decoded <= TX_DECODE_FREE_BYTES || file_size > SIZE_MAX / TX_DECODE_BYTES_PER_BYTE ||
         decoded - TX_DECODE_FREE_BYTES <= file_size * TX_DECODE_BYTES_PER_BYTE;
}

uint8_t widen_bits(uint32_t v, int bits) {
  if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
  uint32_t r = 0;
  int have = 0;
  // Expects v to fit in `bits`. For 5 bits, 10110 (22) becomes 1011010110 after two rounds;
  // dropping the low 2 bits leaves 10110101 (181).
  for (; have < 8; have += bits) r = r << bits | v;
  return static_cast<uint8_t>(r >> (have - 8));
}

txBitmap* single_level(const char* name, uint8_t* pixels, int w, int h, int channels, std::string& error) {
  txBitmap* b = new_bitmap(name);
  if (!b) {
    // Ownership of pixels passed in with the call, so failure must free them here.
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

} // namespace tl

void tl_reset_options() { tl::g_opt = tl::Options{}; }

void tl_set_option(int32_t option, int32_t value) {
  switch (option) {
  case TX_OPT_DXT1: tl::g_opt.dxt1 = value != 0; break;
  case TX_OPT_DXT3: tl::g_opt.dxt3 = value != 0; break;
  case TX_OPT_DXT5: tl::g_opt.dxt5 = value != 0; break;
  case TX_OPT_FLIP: tl::g_opt.top_first = value != 0; break;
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
  if (starts("DDS ", 4)) return tl::decode_dds(data, size, name, error);
  // Four bytes suffice for PNG, so a damaged signature gets decode_stb's message instead of being
  // tried as TGA.
  if (starts("\x89PNG", 4) || starts("\xFF\xD8\xFF", 3) || starts("BM", 2)) return tl::decode_stb(data, size, name, error);
  return tl::decode_tga(data, size, name, error);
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
  // fread returns 0 at the end and on an error alike; ask before fclose ends the stream.
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path;
    return nullptr;
  }
  return tl_decode(data.data(), data.size(), filename, error);
}
