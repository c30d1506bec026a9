// Scene textures, the cube textures and particle sprites.
#include "textures_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// Paints the scene textures pixel by pixel: most generators hand img_fill a function of (u, v),
// and some then draw shapes or type over the result. Three parameterised painters, sphere_map,
// plates and sprite, serve several textures each, while the other generators mostly make a single
// picture. The list at the end ties each file name to a generator and says whether alpha is
// written, so nothing is painted until an entry's make is called. The generators share no state;
// noise seeds are constants, so changing one changes only the look of the textures that use it.
constexpr float PI = 3.14159265f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A sphere map: what a mirror ball shows, from a sky colour above through a
// horizon band to the ground below, with a few bright lights.
Image sphere_map(Rgba sky, Rgba horizon, Rgba ground, Rgba light, uint32_t seed) {
  Image im(256, 256);
  img_fill(im, [&](float u, float v) {
    // The square is read as the front of a unit ball, with y pointing up. Corners outside the disc
    // have no normal, and the square root below would get a negative number there, so they return
    // the ground colour first.
    float x = u * 2 - 1, y = 1 - v * 2, d2 = x * x + y * y;
    if (d2 > 1) return ground;
    float nz = std::sqrt(1 - d2);
    // This mirrors the view direction (0, 0, 1) about the normal (x, y, nz). The centre reflects
    // straight back at the viewer, y = 0.707 gives ry = 1, straight up, and the rim gives rz = -1,
    // what lies behind the ball.
    float ry = 2 * nz * y, rx = 2 * nz * x, rz = 2 * nz * nz - 1;
    Rgba c = ry > 0 ? mix(horizon, sky, std::pow(ry, 0.6f)) : mix(horizon, ground, std::pow(-ry, 0.4f));
    // The white horizon glow peaks at ry = 0. Here horizon.a is not opacity but the strength of
    // the glow: envspace passes 0.6, so its peak is 0.6 * 0.6 = 0.36.
    float band = std::exp(-ry * ry * 200) * 0.6f;
    c = mix(c, rgb(1, 1, 1), band * horizon.a);
    for (int k = 0; k < 3; ++k) {
      float lx = img_hash(k, 0, seed) * 1.6f - 0.8f, ly = 0.3f + img_hash(k, 1, seed) * 0.6f;
      // Two points of the ball can share rx and ry, one with rz positive and one negative. The rz
      // term tells them apart: at rz = -1 it adds 0.36, which alone cuts the light to exp(-7.8),
      // under a thousandth.
      float dd = std::hypot(rx - lx, ry - ly) + 0.3f * std::fabs(rz - 0.2f);
      c = mix(c, light, std::exp(-dd * dd * 60));
    }
    return c;
  });
  return im;
}

// Panelled plates: seams, bevel light and grime.
Image plates(int size, int cells_x, int cells_y, Rgba base, Rgba seam, uint32_t seed, float grime = 0.3f) {
  Image im(size, size);
  img_fill(im, [&](float u, float v) {
    float fx = u * cells_x, fy = v * cells_y;
    int cx = static_cast<int>(fx), cy = static_cast<int>(fy);
    float lx = fx - cx, ly = fy - cy;
    float tone = 0.85f + 0.3f * img_hash(cx, cy, seed);
    float n = img_fbm(u, v, 8, 5, seed + 1);
    // Noise of about 0.71 leaves the tone as it is, and lower values darken it. With grime 0.45,
    // noise of 0 leaves 55 % of the tone.
    Rgba c = scale(base, tone * (1 - grime + grime * n * 1.4f));
    // Distance to the nearest cell edge, turned into pixels by the shorter cell side. With 2 by 2
    // cells on 256 pixels a cell is 128 wide, so the seam ends at 1.5 / 128 = 0.012 of the cell
    // and the bevel runs on to 0.04. The seam test must come first, as the bevel ranges include
    // it.
    float edge = std::min({lx, ly, 1 - lx, 1 - ly}) * size / std::max(cells_x, cells_y);
    if (edge < 1.5f) c = seam;
    else if (lx < 0.04f || ly < 0.04f) c = scale(c, 1.18f);
    else if (lx > 0.96f || ly > 0.96f) c = scale(c, 0.72f);
    return c;
  });
  // Tone and bevel multiply, so a light base such as the hull's 0.84 can pass 1 before this.
  img_clamp(im);
  return im;
}

// A round glow: a Gaussian core, narrower as core grows, plus a wide quadratic halo. At half the
// radius a core of 30 has faded to almost nothing, while a core of 3 still gives 0.47.
Image sprite(float core, float halo, Rgba tint) {
  Image im(64, 64, rgb(0, 0, 0));
  img_fill(im, [&](float u, float v) {
    float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
    // The inner clamp matters in the corners, where d reaches 1.41: squaring the negative 1 - d
    // would light them up again.
    float k = clamp01(std::exp(-d * d * core) + halo * std::pow(clamp01(1 - d), 2.0f));
    // Colour is already multiplied by k, which is also the alpha, so the sprite fades to black as
    // it fades to clear.
    return rgb(tint.r * k, tint.g * k, tint.b * k, k);
  });
  return im;
}

Image make_gold() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    // Scaling u by 0.05 makes the noise change slowly across and quickly down, which gives
    // horizontal brush lines. make_steel scales v instead, so its lines run vertically.
    float brushed = img_fbm(u * 0.05f, v, 64, 3, 201);
    float n = img_fbm(u, v, 4, 4, 202);
    float k = 0.75f + 0.25f * brushed + 0.1f * n;
    return rgb(k, 0.82f * k, 0.55f * k);
  });
  for (int i = 0; i < 8; ++i) img_rect(im, 0, i * 32, 256, i * 32 + 1, rgb(0.45f, 0.3f, 0.12f));
  img_clamp(im);
  return im;
}

Image make_suncore() {
  // A glowing surface: soft swirls of orange, brighter towards the middle.
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    // The first noise shifts where the second is sampled, by up to 0.3 of its value in u, and this
    // bends the pattern into swirls.
    float n = img_fbm(u, v, 3, 6, 211), m = img_fbm(u + n * 0.3f, v, 6, 4, 212);
    float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
    float k = 0.75f + 0.25f * m + 0.25f * clamp01(1 - d);
    return rgb(1.0f * k, (0.55f + 0.2f * n) * k, 0.18f * k);
  });
  img_clamp(im);
  return im;
}

Image make_softshadow() {
  Image im(128, 128, rgb(0, 0, 0, 0));
  img_fill(im, [](float u, float v) {
    float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
    float k = clamp01(1 - d);
    // Opacity is 0.35 in the middle, 0.0875 at half the radius and 0 from the full radius on, so
    // the quad's border does not show.
    return rgb(0.35f, 0.25f, 0.12f, 0.35f * k * k);
  });
  return im;
}

// Eight by four tiles of 32 by 64 pixels. One hash per tile decides both its colour and whether it
// carries a light, so the lit tiles are always among those in plain b.
Image make_tiles(Rgba a, Rgba b, uint32_t seed) {
  Image im(256, 256);
  img_fill(im, [&](float u, float v) {
    int cx = static_cast<int>(u * 8), cy = static_cast<int>(v * 4);
    float lx = u * 8 - cx, ly = v * 4 - cy;
    float h = img_hash(cx, cy, seed);
    // Up to 0.7 the hash blends at most 35 % of b into a; above that the tile jumps to b, so a few
    // stand out.
    Rgba c = mix(a, b, h > 0.7f ? 1.0f : h * 0.5f);
    float n = img_fbm(u, v, 8, 3, seed + 3);
    c = scale(c, 0.85f + 0.25f * n);
    if (lx < 0.04f || ly < 0.06f) c = scale(c, 0.35f);
    // Halving the ly distance makes the light a tall oval, about 4 pixels to each side and 15 up
    // and down.
    if (h > 0.9f && std::hypot(lx - 0.5f, (ly - 0.5f) * 0.5f) < 0.12f) c = mix(c, rgb(0.8f, 1, 1), 0.9f);
    return c;
  });
  img_clamp(im);
  return im;
}

Image make_steel() {
  Image im(128, 128);
  img_fill(im, [](float u, float v) {
    float k = 0.55f + 0.2f * img_fbm(u, v * 0.1f, 32, 3, 221) + 0.1f * img_fbm(u, v, 4, 3, 222);
    return rgb(k * 0.95f, k, k * 1.05f);
  });
  img_clamp(im);
  return im;
}

Image make_glowring() {
  Image im(256, 64, rgb(0, 0, 0));
  img_fill(im, [](float u, float v) {
    float across = std::sin(v * PI);
    // Eight whole waves fit in u, so the two ends join when the strip is bent into a ring. Dash
    // runs from 0.1 to 1 and the brightness factor from 0.46 to 1, so the ring dims between dashes
    // but does not break.
    float dash = 0.55f + 0.45f * std::cos(u * 2 * PI * 8);
    float k = clamp01(std::pow(across, 3.0f) * (0.4f + 0.6f * dash));
    return rgb(k, k, k, k);
  });
  return im;
}

Image make_hull(bool burnt) {
  // The two hulls use different seeds, so their panel tones differ as well as the soot.
  Image im = plates(256, 4, 6, rgb(0.78f, 0.8f, 0.84f), rgb(0.2f, 0.2f, 0.24f), burnt ? 231 : 232, 0.25f);
  img_rect(im, 0, 100, 256, 116, rgb(0.95f, 0.45f, 0.1f));
  img_rect(im, 0, 120, 256, 124, rgb(0.2f, 0.2f, 0.25f));
  img_text(im, 20, 150, "kvx-06", 3, rgb(0.25f, 0.27f, 0.32f));
  if (burnt) {
    // Soot goes on last so that it also covers the stripes and the lettering. It starts at noise
    // 0.35 and is full at 0.75, where the factor 0.85 still lets some paint through.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        float n = img_fbm(x / 256.0f, y / 256.0f, 4, 5, 233);
        float soot = clamp01((n - 0.35f) * 2.5f);
        img_put(im, x, y, rgb(0.05f, 0.03f, 0.02f), soot * 0.85f, Blend::Over);
      }
  }
  return im;
}

Image make_rock() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 4, 6, 241), c = img_cells(u, v, 10, 242);
    float k = 0.35f + 0.5f * n + 0.15f * c;
    return rgb(k * 0.9f, k * 0.8f, k * 0.72f);
  });
  img_clamp(im);
  return im;
}

// Scorched ground that is the same all along v: lines of the skid.
Image make_furrow() {
  Image im(256, 8);
  img_fill(im, [](float u, float) {
    float n = img_fbm(u, 0.5f, 16, 5, 255), m = img_fbm(u, 0.25f, 64, 3, 256);
    float burn = clamp01((n - 0.35f) * 2.5f);
    Rgba c = mix(rgb(0.45f, 0.3f, 0.2f), rgb(0.07f, 0.045f, 0.035f), burn);
    c = scale(c, 0.75f + 0.4f * m);
    // Embers need fine noise above 0.7 and burnt ground together: m = 0.8 on fully burnt ground
    // gives 0.5, which adds 0.25 red and 0.075 green.
    float ember = clamp01((m - 0.7f) * 5) * burn;
    return rgb(c.r + ember * 0.5f, c.g + ember * 0.15f, c.b);
  });
  img_clamp(im);
  return im;
}

Image make_lava() {
  Image im(128, 256, rgb(0, 0, 0));
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 4, 5, 261);
    float across = std::sin(u * PI);
    // The squared sine takes the flow to nothing at both sides, and noise below about 0.19 turns
    // negative and is clamped to gaps.
    float k = clamp01(across * across * (n * 1.6f - 0.3f));
    return rgb(k, k * 0.55f, k * 0.2f, k);
  });
  return im;
}

Image make_windows() {
  Image im(128, 128);
  img_fill(im, [](float u, float v) {
    int cx = static_cast<int>(u * 4), cy = static_cast<int>(v * 4);
    float lx = u * 4 - cx, ly = v * 4 - cy;
    Rgba wall = rgb(0.12f, 0.14f, 0.2f);
    bool win = lx > 0.18f && lx < 0.82f && ly > 0.25f && ly < 0.8f;
    if (!win) return scale(wall, 0.9f + 0.2f * img_fbm(u, v, 8, 3, 271));
    float h = img_hash(cx, cy, 272);
    // Hashes above 0.55 are lit windows, and mix serves as a switch here: warm light up to 0.85,
    // cool above it. The rest fall through to the dark pane.
    if (h > 0.55f) return mix(rgb(1, 0.85f, 0.55f), rgb(0.6f, 0.8f, 1), h > 0.85f ? 1.0f : 0.0f);
    return rgb(0.04f, 0.06f, 0.12f);
  });
  return im;
}

Image make_street() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 8, 4, 281);
    Rgba c = rgb(0.16f + 0.06f * n, 0.17f + 0.06f * n, 0.2f + 0.06f * n);
    // One repeat holds one crossing, with a centre line each way about 3 pixels wide. Twelve dash
    // periods per repeat, half of each painted, keep the dashes in step from tile to tile.
    float lx = std::fmod(u * 1, 1.0f), ly = std::fmod(v * 1, 1.0f);
    if (std::fabs(lx - 0.5f) < 0.006f && std::fmod(v * 12, 1.0f) < 0.5f) c = rgb(0.8f, 0.75f, 0.5f);
    if (std::fabs(ly - 0.5f) < 0.006f && std::fmod(u * 12, 1.0f) < 0.5f) c = rgb(0.8f, 0.75f, 0.5f);
    return c;
  });
  return im;
}

Image make_burst() {
  Image im(64, 64, rgb(0, 0, 0));
  img_glow(im, 32, 32, 30, rgb(1, 1, 1), 2.5f);
  img_line(im, 4, 32, 60, 32, 1.5f, rgb(0.7f, 0.7f, 0.7f), Blend::Add);
  img_line(im, 32, 4, 32, 60, 1.5f, rgb(0.7f, 0.7f, 0.7f), Blend::Add);
  // The two lines alone add up to 1.4 where they cross, so colours are limited before the alpha is
  // derived from them.
  img_clamp(im);
  img_alpha_from_luma(im);
  return im;
}

Image make_hallfloor() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    // An even count of squares each way keeps the checks alternating across the texture's repeat.
    bool check = (int(u * 4) + int(v * 4)) % 2;
    float n = img_fbm(u, v, 8, 3, 291);
    Rgba c = check ? rgb(0.55f, 0.58f, 0.62f) : rgb(0.42f, 0.45f, 0.5f);
    return scale(c, 0.9f + 0.15f * n);
  });
  return im;
}

Image make_hallwall() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 8, 3, 301);
    Rgba c = scale(rgb(0.85f, 0.86f, 0.88f), 0.92f + 0.1f * n);
    if (v > 0.72f && v < 0.8f) c = rgb(0.15f, 0.35f, 0.75f);
    if (v > 0.82f && v < 0.84f) c = rgb(0.95f, 0.6f, 0.15f);
    return c;
  });
  return im;
}

Image make_monitor() {
  Image im(64, 64, rgb(0.02f, 0.02f, 0.04f));
  img_rect(im, 3, 3, 61, 61, rgb(0.1f, 0.25f, 0.55f));
  // Six text-like bars with hashed lengths: a hash of 0.5 gives 34 pixels, from x = 8 to 42.
  for (int k = 0; k < 6; ++k)
    img_rect(im, 8, 10 + k * 8, 8 + static_cast<int>(20 + 28 * img_hash(k, 0, 321)), 13 + k * 8, rgb(0.6f, 0.9f, 1));
  return im;
}

Image make_bigscreen(bool night) {
  Image im(512, 256);
  img_fill(im, [&](float u, float v) {
    float x = (u - 0.5f) * 2, y = (v - 0.5f);
    // x spans -1 to 1 and y -0.5 to 0.5, which matches the 2:1 picture and keeps the ray angles
    // true. Doubling y here makes the fade an ellipse: r is 1 at the middle of each side, leaving
    // 0.2 of the rays, and the corners get none.
    float r = std::hypot(x, y * 2);
    float rays = 0.5f + 0.5f * std::cos(std::atan2(y, x) * 12);
    Rgba a = night ? rgb(0.15f, 0.02f, 0.3f) : rgb(0.95f, 0.55f, 0.15f);
    Rgba b = night ? rgb(0.5f, 0.15f, 0.8f) : rgb(1.0f, 0.85f, 0.4f);
    return mix(a, b, rays * clamp01(1 - r * 0.8f));
  });
  img_rect_outline(im, 0, 0, 512, 256, 6, rgb(0.05f, 0.05f, 0.05f));
  tex_type_centered(im, 256, 70, "solstara", 6, rgb(1, 1, 1), night ? rgb(0.85f, 0.7f, 1) : rgb(1, 0.9f, 0.7f),
                    rgb(0, 0, 0, 0.6f), 2);
  tex_type_centered(im, 256, 170, night ? "party all night" : "welcome!", 3, rgb(1, 1, 1), rgb(0.9f, 0.9f, 0.9f),
                    rgb(0, 0, 0, 0.6f), 1);
  return im;
}

Image make_speaker() {
  Image im(64, 64, rgb(0.08f, 0.08f, 0.09f));
  img_disc(im, 32, 32, 22, rgb(0.18f, 0.18f, 0.2f));
  img_ring(im, 32, 32, 20, 23, rgb(0.3f, 0.3f, 0.33f));
  img_disc(im, 32, 32, 7, rgb(0.25f, 0.25f, 0.28f));
  return im;
}

Image make_banner() {
  Image im(128, 256, rgb(0, 0, 0, 0));
  img_rect(im, 8, 0, 120, 220, rgb(0.9f, 0.45f, 0.1f));
  for (int y = 220; y < 256; ++y) {
    // The pointed tail: at y = 220 half is 56, which meets the body's edges at 8 and 120, and it
    // shrinks to 1 on the last row.
    int half = (256 - y) * 56 / 36;
    img_rect(im, 64 - half, y, 64 + half, y + 1, rgb(0.9f, 0.45f, 0.1f));
  }
  img_ring(im, 64, 90, 28, 36, rgb(1, 0.9f, 0.6f));
  img_disc(im, 64, 90, 18, rgb(1, 0.95f, 0.7f));
  tex_type_centered(im, 64, 150, "2006", 2, rgb(1, 1, 1), rgb(1, 0.9f, 0.8f), rgb(0, 0, 0, 0), 0);
  return im;
}

Image make_beamcone() {
  Image im(64, 128, rgb(0, 0, 0));
  img_fill(im, [](float u, float v) {
    float across = std::sin(u * PI);
    // The beam is strongest at v = 0, with 0.8 along its middle, and the second term keeps 0.1
    // there at the far end. The sine fades both sides.
    float k = clamp01(std::pow(1 - v, 1.5f) * 0.7f * across + 0.1f * across);
    return rgb(k, k, k, k);
  });
  return im;
}

Image make_metal() {
  Image im = plates(256, 2, 2, rgb(0.45f, 0.44f, 0.43f), rgb(0.12f, 0.11f, 0.1f), 331, 0.45f);
  for (int k = 0; k < 60; ++k) {
    // Scratches start anywhere and run 10 pixels or more to the right, so some end beyond the
    // right edge; they do not wrap round to the left.
    float x = img_hash(k, 0, 332) * 256, y = img_hash(k, 1, 332) * 256;
    img_line(im, x, y, x + 10 + 30 * img_hash(k, 2, 332), y + 2, 1, rgb(0.6f, 0.58f, 0.55f, 0.5f));
  }
  return im;
}

Image make_grating() {
  Image im(128, 128, rgb(0, 0, 0, 0));
  img_fill(im, [](float u, float v) {
    float lx = std::fmod(u * 8, 1.0f), ly = std::fmod(v * 8, 1.0f);
    // Bars take 28 % of each 16-pixel cell, about 4.5 pixels, on its left and top only; the next
    // cell closes the hole. Alpha is 1 on bars and 0 in holes, with nothing between.
    bool bar = lx < 0.28f || ly < 0.28f;
    float n = img_fbm(u, v, 4, 3, 341);
    return bar ? rgb(0.5f + 0.2f * n, 0.45f + 0.2f * n, 0.4f + 0.15f * n, 1) : rgb(0, 0, 0, 0);
  });
  return im;
}

Image make_rust() {
  Image im(256, 256);
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 4, 6, 351), m = img_fbm(u, v, 16, 3, 352);
    Rgba steel = rgb(0.38f, 0.36f, 0.35f), rust = rgb(0.5f, 0.22f, 0.08f);
    // Bare steel up to noise 0.35, full rust from about 0.8; the finer noise then varies the
    // brightness of both.
    return scale(mix(steel, rust, clamp01((n - 0.35f) * 2.2f)), 0.8f + 0.35f * m);
  });
  img_clamp(im);
  return im;
}

Image make_kockaoldal() {
  Image im(128, 128);
  img_fill(im, [](float u, float v) {
    // Taking the larger of the two distances gives square rings: a white border beyond 0.86, a
    // dark green line from 0.8, and the shaded face inside.
    float d = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f)) * 2;
    Rgba inner = mix(rgb(0.95f, 0.97f, 0.9f), rgb(0.55f, 0.75f, 0.6f), d);
    return d > 0.86f ? rgb(1, 1, 1) : (d > 0.8f ? rgb(0.15f, 0.35f, 0.2f) : inner);
  });
  img_ring(im, 64, 64, 20, 25, rgb(0.9f, 0.6f, 0.15f));
  img_disc(im, 64, 64, 12, rgb(1, 0.75f, 0.25f));
  return im;
}

} // namespace

std::vector<TexDef> tex_scene_defs() {
  return {
      {"gold.tga", make_gold, false},
      {"envgold.tga", [] { return sphere_map(rgb(1, 0.9f, 0.7f), rgb(0.9f, 0.6f, 0.3f, 1), rgb(0.2f, 0.1f, 0.04f), rgb(1, 1, 1), 401); }, false},
      {"suncore.tga", make_suncore, false},
      {"softshadow.tga", make_softshadow, true},
      {"tiles_cyan.tga", [] { return make_tiles(rgb(0.2f, 0.55f, 0.65f), rgb(0.5f, 0.9f, 1.0f), 411); }, false},
      {"tiles_steel.tga", [] { return make_tiles(rgb(0.3f, 0.36f, 0.48f), rgb(0.6f, 0.7f, 0.9f), 412); }, false},
      {"steel.tga", make_steel, false},
      {"envsky.tga", [] { return sphere_map(rgb(0.6f, 0.8f, 1), rgb(0.8f, 0.9f, 1, 1), rgb(0.1f, 0.15f, 0.2f), rgb(1, 1, 1), 421); }, false},
      {"glowring.tga", make_glowring, true},
      {"hull.tga", [] { return make_hull(false); }, false},
      {"hullburnt.tga", [] { return make_hull(true); }, false},
      {"envspace.tga", [] { return sphere_map(rgb(0.1f, 0.15f, 0.35f), rgb(0.3f, 0.4f, 0.7f, 0.6f), rgb(0.02f, 0.02f, 0.05f), rgb(0.9f, 0.95f, 1), 431); }, false},
      {"rock.tga", make_rock, false},
      {"spark.tga", [] { return sprite(30, 0.35f, rgb(1, 1, 1)); }, true},
      {"fire.tga", [] { return sprite(6, 0.5f, rgb(1, 0.85f, 0.6f)); }, true},
      {"smoke.tga", [] {
         // Smoke is a wide white sprite broken up by noise. Scaling colour and alpha by the same n
         // keeps them in the proportion sprite set. The divisor 64 below is the sprite's size and
         // must change with it.
         Image im = sprite(3, 0.4f, rgb(1, 1, 1));
         for (int y = 0; y < im.h; ++y)
           for (int x = 0; x < im.w; ++x) {
             float n = img_fbm(x / 64.0f, y / 64.0f, 4, 4, 441);
             Rgba& c = im.at(x, y);
             c = rgb(c.r * n, c.g * n, c.b * n, c.a * n);
           }
         return im;
       }, true},
      {"lava.tga", make_lava, true},
      {"furrow.tga", make_furrow, false},
      {"windows.tga", make_windows, false},
      {"street.tga", make_street, false},
      {"burst.tga", make_burst, true},
      {"hallfloor.tga", make_hallfloor, false},
      {"hallwall.tga", make_hallwall, false},
      {"monitor.tga", make_monitor, false},
      {"bigscreen_day.tga", [] { return make_bigscreen(false); }, false},
      {"bigscreen_night.tga", [] { return make_bigscreen(true); }, false},
      {"speaker.tga", make_speaker, false},
      {"banner.tga", make_banner, true},
      {"beamcone.tga", make_beamcone, true},
      {"metal.tga", make_metal, false},
      {"grating.tga", make_grating, true},
      {"rust.tga", make_rust, false},
      {"kockaoldal.tga", make_kockaoldal, true},
  };
}
