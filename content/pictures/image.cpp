/*
 * Draws into a float RGBA canvas and packs the result to bytes. Shapes, gradients and text all end
 * in img_put, which clips to the canvas and applies the blend; the soft-edged shapes work out a
 * coverage from the distance between pixel centre and outline and pass it as k. The noise
 * functions touch no canvas: they depend only on position, period and seed. Additive drawing may
 * leave colours above 1, and they stay so until img_clamp or img_rgba8 cuts them back.
 */
#include "image.h"

#include "pixfont.h"

#include <algorithm>

namespace {

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// Has zero slope at 0 and 1, so noise cells join without a visible crease.
float smooth(float t) { return t * t * (3 - 2 * t); }

// The casts to unsigned let negative coordinates and overflowing products wrap in a defined way,
// so a seed gives the same pattern on each run.
uint32_t hash3(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The % operator keeps the sign of v, hence the second step: for v = -1, n = 8 it gives -1, then
// 7, then 7. n must be above zero.
int wrap(int v, int n) { return ((v % n) + n) % n; }

} // namespace

// Keeps 24 bits, which a float holds exactly, so the result never rounds up to 1.
float img_hash(int x, int y, uint32_t seed) { return (hash3(x, y, seed) & 0xFFFFFF) / float(0x1000000); }

// Image::at does no bounds check; the test here is what lets text and shapes run off the canvas.
void img_put(Image& im, int x, int y, Rgba c, float k, Blend mode) {
  if (!im.inside(x, y) || k <= 0) return;
  Rgba& d = im.at(x, y);
  switch (mode) {
  // Any coverage above zero writes the whole colour and alpha, so soft edges become hard in this
  // mode.
  case Blend::Replace: d = c; break;
  case Blend::Over: {
    float a = clamp01(c.a * k);
    d.r += (c.r - d.r) * a;
    d.g += (c.g - d.g) * a;
    d.b += (c.b - d.b) * a;
    // Alpha builds up towards 1: 0.5 over 0.5 gives 0.75.
    d.a = d.a + (1 - d.a) * a;
    break;
  }
  // Nothing is clamped, so overlapping lights keep their sum; the canvas alpha stays as it was.
  case Blend::Add: {
    float a = c.a * k;
    d.r += c.r * a;
    d.g += c.g * a;
    d.b += c.b * a;
    break;
  }
  case Blend::Multiply: {
    float a = clamp01(c.a * k);
    // Coverage fades the factor towards 1: a channel of 0.4 at a = 0.5 multiplies by 0.7.
    d.r *= 1 + (c.r - 1) * a;
    d.g *= 1 + (c.g - 1) * a;
    d.b *= 1 + (c.b - 1) * a;
    break;
  }
  case Blend::Max: {
    float a = clamp01(c.a * k);
    d.r = std::max(d.r, c.r * a);
    d.g = std::max(d.g, c.g * a);
    d.b = std::max(d.b, c.b * a);
    d.a = std::max(d.a, a);
    break;
  }
  }
}

// Blends the hashes of the four surrounding lattice corners. Wrapping the corner indices makes
// opposite edges match: with period 4 and u = 0.9, x is 3.6 and the right-hand corner 4 becomes
// corner 0.
float img_noise(float u, float v, int period, uint32_t seed) {
  float x = u * period, y = v * period;
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = smooth(x - x0), fy = smooth(y - y0);
  auto h = [&](int i, int j) { return img_hash(wrap(i, period), wrap(j, period), seed); };
  float a = h(x0, y0), b = h(x0 + 1, y0), c = h(x0, y0 + 1), d = h(x0 + 1, y0 + 1);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Each octave doubles the period, which stays a whole number and so still tiles, and shifts the
// seed so that octaves don't repeat one pattern. Dividing by the summed weights (1 + 0.5 + 0.25 =
// 1.75 for three octaves at gain 0.5) keeps the range; octaves must be at least 1.
float img_fbm(float u, float v, int period, int octaves, uint32_t seed, float gain) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += img_noise(u, v, period << o, seed + o * 101) * amp;
    norm += amp;
    amp *= gain;
  }
  return sum / norm;
}

// Every cell holds one hashed point. Points outside the 3 x 3 block are at least one cell away, so
// distances up to 1 are exact.
float img_cells(float u, float v, int period, uint32_t seed) {
  float x = u * period, y = v * period;
  int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  float best = 9;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      int gx = cx + i, gy = cy + j;
      // The hash takes the wrapped cell but the position keeps the unwrapped one, so a neighbour
      // across the seam lies at its true distance.
      float px = gx + img_hash(wrap(gx, period), wrap(gy, period), seed);
      float py = gy + img_hash(wrap(gx, period), wrap(gy, period), seed + 7);
      best = std::min(best, std::hypot(px - x, py - y));
    }
  return best;
}

// x1 and y1 are exclusive; an empty or reversed rectangle draws nothing.
void img_rect(Image& im, int x0, int y0, int x1, int y1, Rgba c, Blend mode) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, im.w), y1 = std::min(y1, im.h);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) img_put(im, x, y, c, 1, mode);
}

void img_rect_outline(Image& im, int x0, int y0, int x1, int y1, int t, Rgba c, Blend mode) {
  img_rect(im, x0, y0, x1, y0 + t, c, mode);
  img_rect(im, x0, y1 - t, x1, y1, c, mode);
  // The sides stop short of the top and bottom strips, so a translucent or additive colour doesn't
  // land twice on the corners.
  img_rect(im, x0, y0 + t, x0 + t, y1 - t, c, mode);
  img_rect(im, x1 - t, y0 + t, x1, y1 - t, c, mode);
}

void img_vgradient(Image& im, int x0, int y0, int x1, int y1, Rgba top, Rgba bottom, Blend mode) {
  for (int y = std::max(y0, 0); y < std::min(y1, im.h); ++y) {
    // The position is measured from the unclipped y0, so a rectangle partly off the canvas keeps
    // its gradient. Four rows sample 0.125, 0.375, 0.625 and 0.875.
    Rgba c = mix(top, bottom, (y - y0 + 0.5f) / std::max(1, y1 - y0));
    for (int x = std::max(x0, 0); x < std::min(x1, im.w); ++x) img_put(im, x, y, c, 1, mode);
  }
}

void img_hgradient(Image& im, int x0, int y0, int x1, int y1, Rgba left, Rgba right, Blend mode) {
  for (int y = std::max(y0, 0); y < std::min(y1, im.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, im.w); ++x)
      img_put(im, x, y, mix(left, right, (x - x0 + 0.5f) / std::max(1, x1 - x0)), 1, mode);
}

void img_ring(Image& im, float cx, float cy, float r0, float r1, Rgba c, Blend mode) {
  int xa = static_cast<int>(cx - r1 - 2), xb = static_cast<int>(cx + r1 + 2);
  int ya = static_cast<int>(cy - r1 - 2), yb = static_cast<int>(cy + r1 + 2);
  for (int y = std::max(ya, 0); y <= std::min(yb, im.h - 1); ++y)
    for (int x = std::max(xa, 0); x <= std::min(xb, im.w - 1); ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      // Each edge ramps over one pixel: with r1 = 10, coverage is 1 at distance 9.5, 0.5 at 10 and
      // 0 at 10.5.
      float k = clamp01(r1 - d + 0.5f) * clamp01(d - r0 + 0.5f);
      img_put(im, x, y, c, k, mode);
    }
}

// An inner radius of -1 holds the inner ramp at 1 everywhere; 0 would leave the centre at half
// coverage.
void img_disc(Image& im, float cx, float cy, float r, Rgba c, Blend mode) { img_ring(im, cx, cy, -1, r, c, mode); }

void img_glow(Image& im, float cx, float cy, float r, Rgba c, float power, Blend mode) {
  int xa = static_cast<int>(cx - r - 1), xb = static_cast<int>(cx + r + 1);
  int ya = static_cast<int>(cy - r - 1), yb = static_cast<int>(cy + r + 1);
  for (int y = std::max(ya, 0); y <= std::min(yb, im.h - 1); ++y)
    for (int x = std::max(xa, 0); x <= std::min(xb, im.w - 1); ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
      // Beyond r the base of pow would be negative, which gives NaN for fractional powers.
      if (d >= 1) continue;
      img_put(im, x, y, c, std::pow(1 - d, power), mode);
    }
}

void img_line(Image& im, float x0, float y0, float x1, float y1, float thick, Rgba c, Blend mode) {
  float half = thick / 2;
  int xa = static_cast<int>(std::min(x0, x1) - half - 2), xb = static_cast<int>(std::max(x0, x1) + half + 2);
  int ya = static_cast<int>(std::min(y0, y1) - half - 2), yb = static_cast<int>(std::max(y0, y1) + half + 2);
  float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  for (int y = std::max(ya, 0); y <= std::min(yb, im.h - 1); ++y)
    for (int x = std::max(xa, 0); x <= std::min(xb, im.w - 1); ++x) {
      float px = x + 0.5f - x0, py = y + 0.5f - y0;
      // Clamping the projection to the segment rounds the ends; a segment of zero length becomes a
      // dot.
      float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0;
      float d = std::hypot(px - t * dx, py - t * dy);
      img_put(im, x, y, c, clamp01(half - d + 0.5f), mode);
    }
}

void img_panel(Image& im, int x0, int y0, int x1, int y1, int radius, Rgba fill, Rgba border, int border_px) {
  auto inside = [&](float x, float y, float inset) {
    // The corner radius shrinks with the inset, so the border keeps its thickness round the
    // corners: radius 12 with a border of 3 gives an inner radius of 9.
    float r = std::max(0.0f, radius - inset);
    float ax = x0 + inset, ay = y0 + inset, bx = x1 - inset, by = y1 - inset;
    float qx = std::max({ax + r - x, x - (bx - r), 0.0f});
    float qy = std::max({ay + r - y, y - (by - r), 0.0f});
    return clamp01(r - std::hypot(qx, qy) + 0.5f) * (x >= ax && x <= bx && y >= ay && y <= by ? 1.0f : 0.0f);
  };
  // Shadow: a darker copy offset down-right and softened by distance.
  for (int y = std::max(y0, 0); y < std::min(y1 + 8, im.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1 + 8, im.w); ++x) {
      // Sampling 5 pixels up and left moves the shape 5 down and right, which is why the loops run
      // past the panel. Drawn first, the shadow also shows through a translucent fill.
      float k = inside(x + 0.5f - 5, y + 0.5f - 5, 0) * 0.45f;
      img_put(im, x, y, rgb(0, 0, 0), k, Blend::Over);
    }
  for (int y = std::max(y0, 0); y < std::min(y1, im.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, im.w); ++x) {
      float outer = inside(x + 0.5f, y + 0.5f, 0);
      float inner = inside(x + 0.5f, y + 0.5f, static_cast<float>(border_px));
      img_put(im, x, y, border, outer - inner, Blend::Over);
      img_put(im, x, y, fill, inner, Blend::Over);
    }
}

// Keeps a running sum per line, so the cost per pixel doesn't grow with the radius.
void img_blur(Image& im, int radius, int passes) {
  if (radius <= 0) return;
  std::vector<Rgba> tmp(im.px.size());
  for (int p = 0; p < passes; ++p) {
    for (int dir = 0; dir < 2; ++dir) {
      int n = dir ? im.h : im.w, m = dir ? im.w : im.h;
      for (int line = 0; line < m; ++line) {
        auto idx = [&](int i) { return dir ? size_t(i) * im.w + line : size_t(line) * im.w + i; };
        Rgba acc{0, 0, 0, 0};
        auto addp = [&](int i, float s) {
          // Positions past an end repeat the edge pixel, so borders don't fade to black.
          const Rgba& c = im.px[idx(std::clamp(i, 0, n - 1))];
          acc.r += c.r * s, acc.g += c.g * s, acc.b += c.b * s, acc.a += c.a * s;
        };
        for (int i = -radius; i <= radius; ++i) addp(i, 1);
        float inv = 1.0f / (2 * radius + 1);
        for (int i = 0; i < n; ++i) {
          tmp[idx(i)] = Rgba{acc.r * inv, acc.g * inv, acc.b * inv, acc.a * inv};
          // Moves the window from centre i to i + 1: the pixel entering is added and the one
          // leaving is subtracted.
          addp(i + radius + 1, 1);
          addp(i - radius, -1);
        }
      }
      // The column pass must read the row pass's output; each pass overwrites all of tmp, so its
      // old contents don't matter.
      im.px.swap(tmp);
    }
  }
}

void img_alpha_from_luma(Image& im) {
  // The brightest channel replaces the stored alpha.
  for (auto& c : im.px) c.a = clamp01(std::max({c.r, c.g, c.b}));
}

void img_clamp(Image& im) {
  for (auto& c : im.px) c = Rgba{clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
}

int img_text(Image& im, int x, int y, std::string_view text, int scale, Rgba c, Blend mode) {
  int pen = x;
  for (char ch : text) {
    int g = pf_index(ch);
    if (ch != ' ' && ch != '_') {
      for (int row = 0; row < PF_ART_ROWS; ++row)
        for (int col = 0; col < pf_width[g]; ++col) {
          if (!pf_ink(g, col, row)) continue;
          for (int sy = 0; sy < PF_ROW_PIXELS * scale; ++sy)
            for (int sx = 0; sx < scale; ++sx)
              img_put(im, pen + col * scale + sx, y + row * PF_ROW_PIXELS * scale + sy, c, 1, mode);
        }
    } else if (ch == '_') {
      // The underscore is a bar 2 * scale tall, ending at the bottom of the img_text_height box.
      img_rect(im, pen, y + (PF_ROW_PIXELS * 7 - 2) * scale, pen + pf_width[0] * scale,
               y + PF_ROW_PIXELS * 7 * scale, c, mode);
    }
    // The extra column is the gap between glyphs; the returned advance includes the one after the
    // last glyph.
    pen += (pf_width[g] + 1) * scale;
  }
  return pen - x;
}

int img_text_width(std::string_view text, int scale) {
  return text.empty() ? 0 : (pf_advance_pixels(text) - 1) * scale;
}

int img_text_height(int scale) { return 7 * PF_ROW_PIXELS * scale; }

void img_text_centered(Image& im, int cx, int y, std::string_view text, int scale, Rgba c, Blend mode) {
  img_text(im, cx - img_text_width(text, scale) / 2, y, text, scale, c, mode);
}

void img_text_glow(Image& im, int x, int y, std::string_view text, int scale, Rgba c, Rgba glow, int radius) {
  Image layer(im.w, im.h, Rgba{0, 0, 0, 0});
  // Replace writes the glow's own alpha into the empty layer, and the blur then spreads colour and
  // alpha together.
  img_text(layer, x, y, text, scale, glow, Blend::Replace);
  img_blur(layer, radius, 2);
  for (size_t i = 0; i < im.px.size(); ++i) {
    const Rgba& l = layer.px[i];
    // The blurred colour is weighted again by the blurred alpha, so the glow falls off faster than
    // the blur: half coverage of an opaque glow adds a quarter.
    img_put(im, static_cast<int>(i % im.w), static_cast<int>(i / im.w), Rgba{l.r, l.g, l.b, 1}, l.a, Blend::Add);
  }
  img_text(im, x, y, text, scale, c, Blend::Over);
}

std::vector<uint8_t> img_rgba8(const Image& im) {
  std::vector<uint8_t> out(size_t(im.w) * im.h * 4);
  for (size_t i = 0; i < im.px.size(); ++i) {
    const Rgba& c = im.px[i];
    // Clamping comes before the narrowing cast, which would otherwise wrap bright values round to
    // dark ones.
    out[i * 4 + 0] = static_cast<uint8_t>(std::lround(clamp01(c.r) * 255));
    out[i * 4 + 1] = static_cast<uint8_t>(std::lround(clamp01(c.g) * 255));
    out[i * 4 + 2] = static_cast<uint8_t>(std::lround(clamp01(c.b) * 255));
    out[i * 4 + 3] = static_cast<uint8_t>(std::lround(clamp01(c.a) * 255));
  }
  return out;
}

Image img_resize(const Image& im, int w, int h) {
  Image out(w, h, Rgba{0, 0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Source spans meet without overlap: 10 pixels to 4 gives 0-1, 2-4, 5-6 and 7-9. When
      // enlarging, the max keeps at least one pixel, so pixels repeat.
      int sx0 = x * im.w / w, sx1 = std::max(sx0 + 1, (x + 1) * im.w / w);
      int sy0 = y * im.h / h, sy1 = std::max(sy0 + 1, (y + 1) * im.h / h);
      Rgba acc{0, 0, 0, 0};
      int n = 0;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const Rgba& c = im.at(std::min(sx, im.w - 1), std::min(sy, im.h - 1));
          acc.r += c.r * c.a, acc.g += c.g * c.a, acc.b += c.b * c.a, acc.a += c.a;
          ++n;
        }
      // Dividing by the summed alpha undoes the weighting, so transparent pixels lend no colour:
      // opaque red beside a clear pixel gives red at alpha 0.5.
      out.at(x, y) = acc.a > 0 ? Rgba{acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a / n} : Rgba{0, 0, 0, 0};
    }
  return out;
}
