// Procedural images: a float RGBA canvas with noise, gradients, patterns,
// glows, panels and type in the demo's pixel glyphs. Converted to 8-bit
// RGBA at the end. Row 0 is the top of the picture.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

inline Rgba rgb(float r, float g, float b, float a = 1) { return Rgba{r, g, b, a}; }
// Colour from 0xRRGGBB.
inline Rgba hex(uint32_t c, float a = 1) {
  return Rgba{((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, a};
}
inline Rgba mix(Rgba a, Rgba b, float t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
inline Rgba scale(Rgba a, float s) { return Rgba{a.r * s, a.g * s, a.b * s, a.a}; }

struct Image {
  int w = 0, h = 0;
  std::vector<Rgba> px;
  Image() = default;
  Image(int w_, int h_, Rgba fill = Rgba{0, 0, 0, 1}) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  Rgba& at(int x, int y) { return px[size_t(y) * w + x]; }
  const Rgba& at(int x, int y) const { return px[size_t(y) * w + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

enum class Blend { Over, Add, Multiply, Replace, Max };

// Writes colour c onto pixel (x, y) with coverage k (0..1) by the blend mode.
void img_put(Image& im, int x, int y, Rgba c, float k = 1, Blend mode = Blend::Over);

// Every pixel from f(u, v) with u, v in 0..1 (pixel centres).
template <typename F> void img_fill(Image& im, F f) {
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) im.at(x, y) = f((x + 0.5f) / im.w, (y + 0.5f) / im.h);
}

// Tileable value noise in 0..1 with the given period (cells per unit) and seed.
float img_noise(float u, float v, int period, uint32_t seed);
// Sum of octaves of tileable noise, 0..1.
float img_fbm(float u, float v, int period, int octaves, uint32_t seed, float gain = 0.5f);
// Cell noise: distance to the nearest feature point (tileable), about 0..1.
float img_cells(float u, float v, int period, uint32_t seed);
// Hash of integers to 0..1.
float img_hash(int x, int y, uint32_t seed);

void img_rect(Image& im, int x0, int y0, int x1, int y1, Rgba c, Blend mode = Blend::Over);
void img_rect_outline(Image& im, int x0, int y0, int x1, int y1, int thick, Rgba c, Blend mode = Blend::Over);
// Vertical gradient from top colour to bottom colour inside a rectangle.
void img_vgradient(Image& im, int x0, int y0, int x1, int y1, Rgba top, Rgba bottom, Blend mode = Blend::Over);
void img_hgradient(Image& im, int x0, int y0, int x1, int y1, Rgba left, Rgba right, Blend mode = Blend::Over);
// Filled disc with a soft edge of about one pixel.
void img_disc(Image& im, float cx, float cy, float r, Rgba c, Blend mode = Blend::Over);
// Ring between r0 and r1 with soft edges.
void img_ring(Image& im, float cx, float cy, float r0, float r1, Rgba c, Blend mode = Blend::Over);
// Radial glow: c * (1 - d / r)^power, added.
void img_glow(Image& im, float cx, float cy, float r, Rgba c, float power = 2, Blend mode = Blend::Add);
// Line with a soft edge and the given thickness.
void img_line(Image& im, float x0, float y0, float x1, float y1, float thick, Rgba c, Blend mode = Blend::Over);
// Rounded panel: fill, border and a soft drop shadow.
void img_panel(Image& im, int x0, int y0, int x1, int y1, int radius, Rgba fill, Rgba border, int border_px);
// Separable box blur, repeated passes approximate a gaussian.
void img_blur(Image& im, int radius, int passes = 2);
// Multiplies alpha by the luminance (for additive sprites).
void img_alpha_from_luma(Image& im);
void img_clamp(Image& im);

// Type in the demo's pixel glyphs at an integer scale: each glyph pixel
// becomes scale x scale pixels (art rows are two pixels tall). (x, y) is the
// top-left of the ink. Returns the advance in image pixels.
int img_text(Image& im, int x, int y, std::string_view text, int scale, Rgba c, Blend mode = Blend::Over);
// Width and height of a line of type at a scale (ink box).
int img_text_width(std::string_view text, int scale);
int img_text_height(int scale);
// Centred on cx.
void img_text_centered(Image& im, int cx, int y, std::string_view text, int scale, Rgba c,
                       Blend mode = Blend::Over);
// Type with a glow behind it.
void img_text_glow(Image& im, int x, int y, std::string_view text, int scale, Rgba c, Rgba glow, int radius);

// 8-bit RGBA, rows top first; the alpha channel as stored.
std::vector<uint8_t> img_rgba8(const Image& im);
// Premultiplied-alpha resample to a new size (box filter for shrinking).
Image img_resize(const Image& im, int w, int h);
