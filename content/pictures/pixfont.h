// The demo's own pixel font: 42 glyphs (a-z, 0-9, . , ' - ! ?) drawn as
// ASCII art at exactly the widths of the glyph table, 7 art rows each shown
// two pixels tall. The same art makes the glyph file and the type on
// posters and layer images.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int PF_GLYPHS = 42;
constexpr int PF_IMAGE = 32;     // glyph image side in the glyph file
constexpr int PF_TOP = 2;        // first ink row of a glyph image
constexpr int PF_ART_ROWS = 8;   // 7 rows and one descender row (the comma)
constexpr int PF_ROW_PIXELS = 2; // each art row is two pixels tall

// Pixel width of each glyph, as the glyph table gives it (last - first + 1).
extern const std::array<int, PF_GLYPHS> pf_width;

// Glyph index of a character by the writer's rule: letters (either case),
// digits, ". , ' - ! ?"; anything else (space and "_" included) gives 0.
int pf_index(char c);
// True for the characters a text line may hold: a-z, 0-9, . , ' - ! ? space _.
bool pf_allowed(char c);
// True when the art of glyph g has ink at (column, art row).
bool pf_ink(int g, int col, int row);

// The glyph file: 42 images of 32 x 32 luminance bytes, row 0 at the top.
std::vector<uint8_t> pf_glyph_file();

// Advance of a line in glyph pixels, as the text writer moves its pen:
// width + 1 for every character, the space and "_" advancing like "a".
int pf_advance_pixels(std::string_view text);
// Width of a line in normalised device units (0.0025 per glyph pixel).
double pf_line_ndc(std::string_view text);
