// A small DXT1 DDS written byte by byte, for the texture tests.
#pragma once
#include <cstdint>
#include <vector>

// 8 x 8 DXT1 with four stored levels (8x8, 4x4, 2x2, 1x1): 4 + 1 + 1 + 1 blocks,
// in both colour modes.
inline std::vector<uint8_t> dxt1_dds_8x8() {
  auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> v = {'D', 'D', 'S', ' '};
  put32(v, 124);
  put32(v, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000); // ... mipmap count, linear size
  put32(v, 8);                                           // height
  put32(v, 8);                                           // width
  put32(v, 32);                                          // linear size of level 0
  put32(v, 0);                                           // depth
  put32(v, 4);                                           // mip levels
  for (int i = 0; i < 11; i++) put32(v, 0);
  put32(v, 32); // pixel format size
  put32(v, 4);  // fourcc
  v.insert(v.end(), {'D', 'X', 'T', '1'});
  for (int i = 0; i < 5; i++) put32(v, 0);
  put32(v, 0x401008); // texture, mipmap, complex
  for (int i = 0; i < 4; i++) put32(v, 0);
  const uint16_t colours[7][2] = {{0xF800, 0x001F}, {0x07E0, 0xF800}, {0xFFFF, 0x0000}, {0x001F, 0x07E0},
                                  {0x07E0, 0x001F}, {0xF81F, 0x07E0}, {0xFFE0, 0x0010}};
  for (int b = 0; b < 7; b++) {
    uint16_t c0 = colours[b][0], c1 = colours[b][1];
    uint8_t blk[8] = {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
                      static_cast<uint8_t>(c1 >> 8), 0xE4, 0x1B, 0x4E, static_cast<uint8_t>(0x93 + b)};
    v.insert(v.end(), blk, blk + 8);
  }
  return v;
}
