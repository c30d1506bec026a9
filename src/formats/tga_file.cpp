// TGA writing for the content generators: 24 or 32-bit true colour, raw or
// run-length encoded, either row order. The texture loader reads all four back.
#include "formats/tga_file.h"

#include "formats/file_open.h"

#include <cstdio>

#include <cstring>

namespace {

void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 255));
  out.push_back(static_cast<uint8_t>(v >> 8 & 255));
}

} // namespace

std::vector<uint8_t> tga_encode(int width, int height, int channels, const uint8_t* pixels, bool rle,
                                bool origin_top) {
  std::vector<uint8_t> out;
  if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535 || (channels != 3 && channels != 4))
    return out;
  out.push_back(0);                            // no id field
  out.push_back(0);                            // no colour map
  out.push_back(rle ? 10 : 2);                 // true colour
  for (int i = 0; i < 5; i++) out.push_back(0); // no colour map: first entry, length, entry size
  put16(out, 0);
  put16(out, 0);
  put16(out, width);
  put16(out, height);
  out.push_back(static_cast<uint8_t>(channels * 8));
  out.push_back(static_cast<uint8_t>((channels == 4 ? 8 : 0) | (origin_top ? 0x20 : 0)));

  const size_t row_bytes = static_cast<size_t>(width) * channels;
  std::vector<uint8_t> row(row_bytes);
  for (int i = 0; i < height; i++) {
    int src_row = origin_top ? i : height - 1 - i; // pixels come top row first
    const uint8_t* s = pixels + src_row * row_bytes;
    for (int x = 0; x < width; x++) {
      const uint8_t* p = s + x * channels;
      uint8_t* q = row.data() + x * channels;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      if (channels == 4) q[3] = p[3];
    }
    if (!rle) {
      out.insert(out.end(), row.begin(), row.end());
      continue;
    }
    // Packets stay inside one row: runs of 2 or more equal pixels become run
    // packets, everything else raw packets, at most 128 pixels each.
    auto same = [&](int a, int b) { return std::memcmp(&row[a * channels], &row[b * channels], channels) == 0; };
    int x = 0;
    while (x < width) {
      int run = 1;
      while (x + run < width && run < 128 && same(x, x + run)) run++;
      if (run >= 2) {
        out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        out.insert(out.end(), &row[x * channels], &row[x * channels] + channels);
        x += run;
        continue;
      }
      int raw = 1;
      while (x + raw < width && raw < 128 && !(x + raw + 1 < width && same(x + raw, x + raw + 1))) raw++;
      out.push_back(static_cast<uint8_t>(raw - 1));
      out.insert(out.end(), &row[x * channels], &row[x * channels] + raw * channels);
      x += raw;
    }
  }
  return out;
}

bool tga_write(const char* path, int width, int height, int channels, const uint8_t* pixels, bool rle,
               bool origin_top) {
  std::vector<uint8_t> data = tga_encode(width, height, channels, pixels, rle, origin_top);
  if (data.empty() || !path) return false;
  FILE* f = formats_fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}
