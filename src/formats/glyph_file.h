// The glyph file: 42 images of 32 x 32 luminance bytes, glyph after glyph,
// the top row of each first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int FONT_GLYPHS = 42;
constexpr int FONT_GLYPH_SIZE = 32;                                           // pixels, square
constexpr size_t FONT_FILE_BYTES = FONT_GLYPHS * FONT_GLYPH_SIZE * FONT_GLYPH_SIZE; // 43008

// True when the bytes hold the 42 images (anything beyond 43008 bytes is not
// read), otherwise false with the reason in error.
bool font_parse_glyphs(const uint8_t* data, size_t size, std::string& error);

// Writes a glyph file: images holds 42 x 32 x 32 bytes, glyph after glyph,
// each top row first. False when the file cannot be written.
bool font_glyphs_write(const char* path, const uint8_t* images, size_t size);
