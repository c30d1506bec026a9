// The PNG and WAV writers the program, the tools, the generators and the
// tests share; stb's PNG writer is built here once, so no release has to
// carry a libstb.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers" // stb's own initialisers
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "formats/picture_file.h"

#include <cstdio>
#include <cstring>

bool picture_write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * h * 4) return false;
  return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

namespace {
void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_u16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
} // namespace

bool sound_write_wav(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate,
                     std::string& error) {
  const uint64_t data_bytes = pcm.size() * 2;
  if (channels < 1 || channels > 0xffff || rate < 1 || data_bytes > 0xFFFFFFFFull - 36) {
    error = "too large or no channels";
    return false;
  }
  // Written under a temporary name and renamed: a failed write never leaves
  // half a file under the name asked for.
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = "cannot open \"" + tmp + "\"";
    return false;
  }
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, static_cast<uint32_t>(36 + data_bytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1); // PCM
  put_u16(h + 22, static_cast<uint16_t>(channels));
  put_u32(h + 24, static_cast<uint32_t>(rate));
  put_u32(h + 28, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2);
  put_u16(h + 32, static_cast<uint16_t>(channels * 2));
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, static_cast<uint32_t>(data_bytes));
  std::fwrite(h, 1, sizeof h, f);
  std::vector<unsigned char> le(pcm.size() * 2);
  for (size_t i = 0; i < pcm.size(); ++i) put_u16(&le[2 * i], static_cast<uint16_t>(pcm[i]));
  std::fwrite(le.data(), 1, le.size(), f);
  const bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    error = "cannot write \"" + path + "\"";
    return false;
  }
  return true;
}
