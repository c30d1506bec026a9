// Textures only the halls' and the spin's scenes use: the bench grinder of
// the sparks, the day hall's cladding and roofs, the blob shadows.
#include "textures_internal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Hammered machine paint: a mottled green with chipped edges showing metal.
Image make_grinderpaint() {
  Image im(128, 128);
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 8, 4, 501), dent = img_cells(u, v, 12, 502);
    float k = 0.82f + 0.22f * n - 0.12f * clamp01(0.35f - dent) * 3;
    Rgba c = scale(rgb(0.42f, 0.62f, 0.5f), k);
    if (img_fbm(u, v, 16, 3, 503) > 0.74f) c = rgb(0.62f, 0.6f, 0.58f); // chipped to bare metal
    return c;
  });
  img_clamp(im);
  return im;
}

// The face of a grinding wheel, u around (a quarter turn per repeat), v from
// the hole out: a paper label in two colours round the hole, then grey stone
// with a few dark chalk marks. Label and marks make the turning plain.
Image make_grindwheel() {
  Image im(128, 128);
  img_fill(im, [](float u, float v) {
    float grain = img_fbm(u, v, 16, 3, 511) * 0.5f + img_hash(int(u * 128), int(v * 128), 512) * 0.5f;
    Rgba stone = scale(rgb(0.62f, 0.62f, 0.6f), 0.72f + 0.4f * grain);
    if (v < 0.42f) {
      // Label: blue and white halves, a red ring at its edge.
      Rgba c = u < 0.5f ? rgb(0.12f, 0.32f, 0.85f) : rgb(0.95f, 0.95f, 0.92f);
      if (v > 0.36f) c = rgb(0.85f, 0.15f, 0.1f);
      if (v < 0.06f) c = rgb(0.5f, 0.5f, 0.52f); // the steel bush
      return c;
    }
    float mark = std::fabs(u - 0.25f);
    if (mark < 0.03f && v < 0.9f) stone = scale(stone, 0.35f);
    if (v > 0.94f) stone = scale(stone, 0.8f); // worn edge
    return stone;
  });
  img_clamp(im);
  return im;
}

// The wheel's running face: grey stone, one dark band across per repeat.
Image make_grindrim() {
  Image im(128, 32);
  img_fill(im, [](float u, float v) {
    float grain = img_hash(int(u * 128), int(v * 32), 521);
    Rgba c = scale(rgb(0.6f, 0.6f, 0.58f), 0.75f + 0.35f * grain);
    if (std::fmod(u * 6, 1.0f) < 0.12f) c = scale(c, 0.45f);
    return c;
  });
  img_clamp(im);
  return im;
}

// The day's horizon haze: pale sky colour, opaque at the ground (the bottom
// row) and clearing upwards to nothing at the top row. The band is kept
// low: every pixel it covers is blended, clear or not.
Image make_haze_day() {
  Image im(8, 128);
  img_fill(im, [](float, float v) {
    float up = 1 - v; // 0 at the bottom row, 1 at the top
    float a = clamp01(1 - up * 0.83f) * clamp01((1 - up) * 4);
    return rgb(0.8f, 0.87f, 0.95f, a * a);
  });
  return im;
}

// The day hall's cladding: boards painted in the island's red with white
// trim along the top and a blue band, weathered.
Image make_hallwall_day() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    float board = std::fmod(u * 12, 1.0f);
    float n = img_fbm(u, v, 8, 4, 531), streak = img_fbm(u * 0.2f, v, 24, 3, 532);
    Rgba c = scale(rgb(0.62f, 0.16f, 0.1f), 0.82f + 0.22f * n - 0.1f * streak);
    if (board < 0.08f) c = scale(c, 0.55f);       // the gap between boards
    else if (board < 0.16f) c = scale(c, 1.15f);  // the lit edge of the next one
    if (v < 0.1f) c = scale(rgb(0.92f, 0.9f, 0.86f), 0.9f + 0.1f * n); // trim
    else if (v < 0.12f) c = rgb(0.25f, 0.2f, 0.18f);
    if (v > 0.62f && v < 0.7f) c = scale(rgb(0.15f, 0.32f, 0.65f), 0.9f + 0.15f * n);
    return c;
  });
  img_clamp(im);
  return im;
}

// A soft blob of shadow for the spin's cubes: a dark blue-black whose
// opacity falls from the middle to nothing at the edge, as three nested
// discs did (densest under the cube, a soft rim round it).
Image make_blobshadow() {
  Image im(64, 64, rgb(0, 0, 0, 0));
  img_fill(im, [](float u, float v) {
    float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
    float k = clamp01((1 - d) * 2.2f);
    return rgb(0.0f, 0.02f, 0.05f, 0.5f * k * k * (3 - 2 * k));
  });
  return im;
}

} // namespace

std::vector<TexDef> tex_halls_defs() {
  return {
      {"grinderpaint.tga", make_grinderpaint, false},
      {"grindwheel.tga", make_grindwheel, false},
      {"grindrim.tga", make_grindrim, false},
      {"haze_day.tga", make_haze_day, true},
      {"hallwall_day.tga", make_hallwall_day, false},
      {"blobshadow.tga", make_blobshadow, true},
  };
}
