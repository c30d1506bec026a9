// Textures only the flight uses: the trench (floor and walls "bottom", the
// ground beside it "upper") and the crash site's ground.
#include "textures_internal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The trench slides past along v at about 216 units a frame at 30 fps (108
// at 60) and one segment of 800 units shows the texture once along v.
// Anything that repeats along v more often than that strobes: a pattern
// with a period of 200 jumps more than its own spacing each frame and reads
// as flicker, not motion. So all the fine detail runs along v (seams,
// grooves and grime streaks, the same at every v: they slide without
// changing) and along v there is one thing only: a row of amber lights,
// each a soft streak a seventh of the segment long, moving 27 % of their
// spacing a frame at 30 fps, 14 % at 60: lights rushing past.
float along_v_light(float v) {
  float d = std::fabs(v - 0.5f) * 2; // 0 at the light's centre, 1 at the segment ends
  return std::pow(clamp01(1 - d * 3.5f), 1.6f);
}

Image make_trench_floor() {
  Image im(256, 256);
  // Across the trench (u): steel plates in lanes, each lane a tone of its own.
  const int lanes = 8;
  img_fill(im, [&](float u, float v) {
    float fu = u * lanes;
    int lane = static_cast<int>(fu);
    float lu = fu - lane;
    float tone = 0.75f + 0.35f * img_hash(lane, 0, 361);
    // Grime and brushing as streaks along v: noise of u alone.
    float streak = img_fbm(u, 0.37f, 32, 4, 362), fine = img_fbm(u, 0.71f, 128, 2, 363);
    Rgba c = scale(rgb(0.33f, 0.35f, 0.41f), tone * (0.7f + 0.45f * streak) * (0.9f + 0.2f * fine));
    // The lane seams: a dark groove with a lit lip.
    float edge = std::min(lu, 1 - lu) * 256 / lanes;
    if (edge < 1.2f) c = rgb(0.05f, 0.05f, 0.08f);
    else if (lu < 0.08f) c = scale(c, 1.25f);
    else if (lu > 0.92f) c = scale(c, 0.7f);
    // The blue guide line down the middle, lit along its length.
    float mid = std::fabs(u - 0.5f) * 256;
    if (mid < 5) c = mix(c, rgb(0.2f, 0.5f, 0.95f), clamp01(5 - mid));
    // The lights: one amber streak per lane seam pair, once per segment.
    float light = along_v_light(v);
    float lane_mid = std::fabs(lu - 0.5f) * 2;
    float spot = light * std::pow(clamp01(1 - lane_mid * 1.8f), 1.5f);
    c = rgb(c.r + spot * 0.85f, c.g + spot * 0.5f, c.b + spot * 0.17f);
    // A broad, faint darkening half a segment away from the lights: one
    // slow wave along v, enough to feel the speed in the flat plates.
    float wave = 0.88f + 0.12f * std::cos(2 * PI * (v - 0.5f));
    // Kept dark: the routine lights the segments half and full in turn, and
    // the brighter the plates, the more of the picture jumps by a visible
    // step as the segments pass. The lights stay bright.
    return scale(c, wave * 0.7f);
  });
  img_clamp(im);
  return im;
}

// The ground beside the trench, shown 20 times across: the same rule, the
// detail runs along v.
Image make_trench_ground() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    float streak = img_fbm(u, 0.23f, 16, 5, 371);
    Rgba c = scale(rgb(0.4f, 0.42f, 0.48f), 0.6f + 0.6f * streak);
    float edge = std::min(u, 1 - u) * 256;
    if (edge < 2) c = rgb(0.08f, 0.08f, 0.1f);
    float light = along_v_light(v) * clamp01(1 - std::fabs(u - 0.5f) * 8);
    c = rgb(c.r + light * 0.3f, c.g + light * 0.65f, c.b + light * 0.9f);
    return scale(c, 0.9f + 0.1f * std::cos(2 * PI * (v - 0.5f)));
  });
  img_clamp(im);
  return im;
}

// The crash site: dark ashen earth with clods and scorch patches, no
// stripes; tiled about every 900 units under a slide of 45 units a frame,
// its features are big enough (a tenth of the tile and up) to read as
// ground rushing past.
Image make_crash_ground() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 4, 5, 381), c = img_cells(u, v, 9, 382), m = img_fbm(u, v, 16, 3, 383);
    float burn = clamp01((n - 0.42f) * 3.0f);
    Rgba earth = mix(rgb(0.34f, 0.33f, 0.36f), rgb(0.22f, 0.24f, 0.3f), m);
    Rgba col = mix(earth, rgb(0.06f, 0.055f, 0.06f), burn * 0.85f);
    // Clods: the cell centres a little lighter, their rims darker.
    col = scale(col, 0.8f + 0.35f * clamp01(1 - c * 1.6f));
    return col;
  });
  img_clamp(im);
  return im;
}

} // namespace

std::vector<TexDef> tex_flight_defs() {
  return {
      {"bottom.tga", make_trench_floor, false},
      {"upper.tga", make_trench_ground, false},
      {"crashground.tga", make_crash_ground, false},
  };
}
