// The glyph table and the text writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The glyph file: FONT_GLYPHS, its check (font_parse_glyphs) and writer.
#include "formats/glyph_file.h"

// One glyph: its columns in the font strip and its GL texture.
struct TFont {
  uint8_t first;   // first pixel column
  uint8_t last;    // last pixel column
  char ch;         // the character it stands for (documentation)
  int32_t texture; // GL texture of the 32 x 32 glyph image
};


extern TFont font_table[FONT_GLYPHS];

// Fills the glyph table (start of the program): columns and characters,
// textures 0 until the glyph file is loaded.
void font_init_table();

// Glyph index of a character: letters of either case 0..25, digits 26..35,
// ". , ' - ! ?" 36..41, anything else (the space and "_" too) 0.
int font_glyph_index(char c);

// Loads the glyph file (42 images of 32 x 32 luminance bytes, the first row of
// each at the top) into the glyph textures, calling step after each image
// when given. A missing file, or one shorter than 43008 bytes, stops the
// program with a message naming it.
void font_load_glyphs(const char* filename, void (*step)() = nullptr);

// Draws one line typed up to progress (0..1) in normalised device
// coordinates: top edge y, left edge x. See the writer for the GL state left.
void font_write(std::string_view text, bool cursor, float brightness, float progress, float y, float x);

// Text trace, for measuring the pictures: with SOLSTARA_TEXT_LOG naming a
// file, the first call opens it; each call writes "F ms" and every line
// font_write draws after it writes "T x y brightness progress cursor text".
// Frame-exact capture calls it before each frame.
void font_trace_frame(double ms);

