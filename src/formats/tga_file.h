// The TGA writer: 24 or 32-bit true colour, raw or run-length encoded,
// either row order (the texture loader reads all four back).
#pragma once
#include <cstdint>
#include <vector>

// pixels: width x height, channels 3 (RGB) or 4 (RGBA), top row first.
// rle: run-length packets (type 10) instead of raw (type 2). origin_top:
// rows stored top row first (descriptor bit 5) instead of the usual bottom
// row first. Empty (false) for sizes or channels the format cannot hold.
std::vector<uint8_t> tga_encode(int width, int height, int channels, const uint8_t* pixels, bool rle,
                                bool origin_top);
bool tga_write(const char* path, int width, int height, int channels, const uint8_t* pixels, bool rle,
               bool origin_top);
