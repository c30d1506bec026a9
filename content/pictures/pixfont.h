// The demo's two faces over one glyph set (a-z, 0-9, . , ' - ! ?), both at
// exactly the widths of the glyph table:
// - the display face of the typed lines: capitals drawn as pen strokes
//   (straights, rounded corners, diagonals) rasterised with soft edges, with
//   a soft drop shade baked into each glyph image so a line reads over busy
//   pictures; it makes the glyph file;
// - the pixel face: ASCII art, 7 rows each shown two pixels tall, for the
//   big blocky words on posters and layer images.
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

// The display face in glyph-image rows: cap top and baseline (ink fills
// rows PF_CAP_TOP .. PF_BASELINE - 1; only the comma hangs below).
constexpr int PF_CAP_TOP = 2;
constexpr int PF_BASELINE = 16;
// Glyph-image bytes at or above this are ink; the shade stays below it.
constexpr int PF_INK_LEVEL = 153;
// The last row and the columns past its width that a glyph's shade may
// reach: lines stand 21 rows apart, and the shade spills into the gap
// after the glyph, which the next glyph draws over.
constexpr int PF_SHADE_LAST_ROW = 19;
constexpr int PF_SHADE_SPILL = 3;

// Pixel width of each glyph, as the glyph table gives it (last - first + 1).
extern const std::array<int, PF_GLYPHS> pf_width;

// Glyph index of a character by the writer's rule: letters (either case),
// digits, ". , ' - ! ?"; anything else (space and "_" included) gives 0.
int pf_index(char c);
// True for the characters a text line may hold: a-z, 0-9, . , ' - ! ? space _.
bool pf_allowed(char c);
// True when the pixel-face art of glyph g has ink at (column, art row).
bool pf_ink(int g, int col, int row);

// Ink coverage 0..1 of display glyph g, 32 x 32, row 0 at the top.
std::vector<float> pf_display_coverage(int g);
// The glyph file: 42 images of 32 x 32 luminance bytes, row 0 at the top:
// the display face's ink over its shade.
std::vector<uint8_t> pf_glyph_file();

// Advance of a line in glyph pixels, as the text writer moves its pen:
// width + 1 for every character, the space and "_" advancing like "a".
int pf_advance_pixels(std::string_view text);
// Width of a line in normalised device units (0.0025 per glyph pixel).
double pf_line_ndc(std::string_view text);
