// Layer images and the shared type helpers.
#include "textures_gen.h"

#include "textures_internal.h"

#include <algorithm>
#include <cmath>

// The result serves as a coverage map: only its alpha is read later, 1 on the ink and 0 around it.
// The pad leaves room on each side for an outline or blur to spread, and 2 * scale spare rows lie
// below the nominal text height.
Image tex_type_mask(std::string_view text, int scale, int pad) {
  Image m(img_text_width(text, scale) + 2 * pad, img_text_height(scale) + 2 * pad + 2 * scale, Rgba{0, 0, 0, 0});
  img_text(m, pad, pad, text, scale, rgb(1, 1, 1, 1), Blend::Replace);
  return m;
}

// Draws in three passes from one mask, back to front: glow, outline, then the type itself, so each
// later pass covers the middle of the one before. x and y name the corner of the type, not of the
// padded mask.
void tex_type(Image& im, int x, int y, std::string_view text, int scale, Rgba top, Rgba bottom, Rgba outline,
              int outline_px, Rgba glow, int glow_r) {
  // Has to hold the widest spread of either effect. An outline of 2 and a glow of 4 give 2 + 8 + 2
  // = 12 pixels on each side.
  int pad = outline_px + glow_r * 2 + 2;
  Image m = tex_type_mask(text, scale, pad);
  // Stepping back by the pad puts the ink at (x, y) again. Near an edge this can go negative: the
  // logo's first line has y = 8 and a pad of 12, so its mask starts at row -4 and img_put is
  // handed coordinates outside the image.
  int ox = x - pad, oy = y - pad, ink_h = img_text_height(scale);
  if (glow_r > 0 && glow.a > 0) {
    // Blurs a copy, since the outline and fill passes still need the sharp mask.
    Image g = m;
    img_blur(g, glow_r, 3);
    for (int j = 0; j < g.h; ++j)
      for (int i = 0; i < g.w; ++i) img_put(im, ox + i, oy + j, glow, g.at(i, j).a * 1.6f, Blend::Over);
  }
  if (outline_px > 0 && outline.a > 0) {
    for (int j = 0; j < m.h; ++j)
      for (int i = 0; i < m.w; ++i) {
        // k becomes 1 if any ink lies within outline_px in both directions, a square
        // neighbourhood, so outlines get square corners. The k < 1 test in the outer loop ends the
        // search once the inner break has found ink.
        float k = 0;
        for (int dy = -outline_px; dy <= outline_px && k < 1; ++dy)
          for (int dx = -outline_px; dx <= outline_px; ++dx) {
            int u = i + dx, v = j + dy;
            if (u >= 0 && v >= 0 && u < m.w && v < m.h && m.at(u, v).a > 0) {
              k = 1;
              break;
            }
          }
        img_put(im, ox + i, oy + j, outline, k, Blend::Over);
      }
  }
  for (int j = 0; j < m.h; ++j)
    for (int i = 0; i < m.w; ++i) {
      float a = m.at(i, j).a;
      if (a <= 0) continue;
      // Runs from 0 at the first ink row to 1 at the nominal height; the spare rows below stay at
      // the bottom colour. The max keeps the divisor from being zero.
      float t = std::clamp((j - pad) / float(std::max(1, ink_h)), 0.0f, 1.0f);
      img_put(im, ox + i, oy + j, mix(top, bottom, t), a, Blend::Over);
    }
}

void tex_type_centered(Image& im, int cx, int y, std::string_view text, int scale, Rgba top, Rgba bottom,
                       Rgba outline, int outline_px, Rgba glow, int glow_r) {
  // Only the width of the type counts for the centring; outline and glow spread equally to both
  // sides and do not shift it.
  tex_type(im, cx - img_text_width(text, scale) / 2, y, text, scale, top, bottom, outline, outline_px, glow, glow_r);
}

namespace {

constexpr float PI = 3.14159265f;

// Full-screen pictures are drawn in screen proportions and stored 1024 x 512.
Image screen_canvas(Rgba fill = rgb(0, 0, 0)) { return Image(1024, 768, fill); }
Image to_screen_texture(const Image& im) { return img_resize(im, 1024, 512); }

// Scattered stars: small discs with the odd cross glint.
void stars(Image& im, int count, uint32_t seed, float bright, Rgba tint, float y_max = 1e9f) {
  // Everything about a star comes from its index and the seed, so the same arguments give the same
  // sky on each run.
  for (int i = 0; i < count; ++i) {
    float x = img_hash(i, 1, seed) * im.w, y = img_hash(i, 2, seed) * std::min<float>(im.h, y_max);
    // The cube makes most stars faint: a hash of 0.5 gives 0.125 of bright.
    float m = std::pow(img_hash(i, 3, seed), 3.0f) * bright;
    Rgba c = mix(rgb(1, 1, 1), tint, img_hash(i, 4, seed));
    img_disc(im, x, y, 0.6f + 1.2f * m, scale(c, 0.4f + m), Blend::Add);
    // With bright at 1 a hash above about 0.89 passes, roughly one star in nine. A bright of 0.6,
    // as make_part6bg uses, stays below the limit, so that sky has no glints.
    if (m > 0.7f) {
      img_line(im, x - 8 * m, y, x + 8 * m, y, 1, scale(c, 0.5f * m), Blend::Add);
      img_line(im, x, y - 8 * m, x, y + 8 * m, 1, scale(c, 0.5f * m), Blend::Add);
      img_glow(im, x, y, 10 * m, scale(c, 0.3f), 2);
    }
  }
}

Image make_white() { return Image(8, 8, rgb(1, 1, 1)); }

Image make_glow() {
  Image im(256, 256, rgb(0, 0, 0));
  img_glow(im, 128, 128, 127, rgb(1, 1, 1), 2.2f);
  // Comes last because it works from the finished brightness; anything drawn afterwards would not
  // be reflected in the alpha.
  img_alpha_from_luma(im);
  return im;
}

Image make_envflare() {
  Image im(256, 256, rgb(0, 0, 0));
  img_glow(im, 128, 128, 126, rgb(0.55f, 0.45f, 0.35f), 3.0f);
  img_glow(im, 128, 128, 40, rgb(1, 0.95f, 0.85f), 1.5f);
  img_ring(im, 128, 128, 84, 86, rgb(0.18f, 0.14f, 0.25f), Blend::Add);
  // Eight rays 45 degrees apart, turned by 0.2 radians off the axes, long and short in turn. Each
  // is a row of 24 discs that shrink and dim outwards.
  for (int k = 0; k < 8; ++k) {
    float a = k * PI / 4 + 0.2f, len = (k % 2) ? 70.0f : 118.0f;
    for (int s = 0; s < 24; ++s) {
      float t = s / 24.0f;
      img_disc(im, 128 + std::cos(a) * len * t, 128 + std::sin(a) * len * t, 1.6f * (1 - t) + 0.4f,
               scale(rgb(1, 0.9f, 0.7f), 0.35f * (1 - t)), Blend::Add);
    }
  }
  // All eight rays start on the centre, where they add 8 * 0.35 = 2.8 in red on top of the glows,
  // so the sum must be brought back into range before alpha is taken from it.
  img_clamp(im);
  img_alpha_from_luma(im);
  return im;
}

Image make_loadbg() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    // The 1.33 restores the 4:3 proportions that u and v lose by both running from 0 to 1, so the
    // warm spot is round on screen.
    float d = std::hypot((u - 0.5f) * 1.33f, v - 0.45f);
    float n = img_fbm(u, v, 4, 5, 11);
    float g = std::exp(-d * d * 6) * 0.5f;
    return rgb(0.03f + 0.28f * g + 0.03f * n, 0.02f + 0.13f * g + 0.02f * n, 0.015f + 0.04f * g);
  });
  img_rect(im, 0, 600, 1024, 601, rgb(0.3f, 0.18f, 0.06f), Blend::Add);
  return to_screen_texture(im);
}

Image make_sunring() {
  Image im(256, 256, rgb(0, 0, 0));
  img_ring(im, 128, 128, 96, 104, rgb(1, 0.75f, 0.35f), Blend::Add);
  img_ring(im, 128, 128, 80, 82, rgb(0.7f, 0.45f, 0.2f), Blend::Add);
  // A tick every 10 degrees, with every third one longer, which makes 12 long ones. They end at
  // radius 126, two pixels inside the border of the 256 pixel image.
  for (int k = 0; k < 36; ++k) {
    float a = k * 2 * PI / 36, r0 = 108, r1 = (k % 3 == 0) ? 126.0f : 118.0f;
    img_line(im, 128 + std::cos(a) * r0, 128 + std::sin(a) * r0, 128 + std::cos(a) * r1, 128 + std::sin(a) * r1,
             2.2f, rgb(1, 0.8f, 0.45f), Blend::Add);
  }
  // The blurred copy is added back over the sharp rings, giving them a halo while their edges stay
  // crisp. Alpha is left alone here because it is derived afterwards.
  Image g = im;
  img_blur(g, 5, 2);
  for (size_t i = 0; i < im.px.size(); ++i) {
    im.px[i].r += g.px[i].r * 0.9f, im.px[i].g += g.px[i].g * 0.9f, im.px[i].b += g.px[i].b * 0.9f;
  }
  img_clamp(im);
  img_alpha_from_luma(im);
  return im;
}

// Type is 14 pixels high per unit of scale, so the first line covers rows 8 to 78 and the second
// rows 90 to 118 of the 128.
Image make_logo() {
  Image im(512, 128, rgb(0, 0, 0, 0));
  tex_type_centered(im, 256, 8, "solstara", 5, rgb(1, 0.95f, 0.7f), rgb(1, 0.55f, 0.15f), rgb(0.12f, 0.05f, 0, 0.9f), 2,
                    rgb(1, 0.5f, 0.1f, 0.5f), 4);
  tex_type_centered(im, 256, 90, "2006  invitation", 2, rgb(1, 0.9f, 0.75f), rgb(0.9f, 0.6f, 0.3f),
                    rgb(0.1f, 0.05f, 0, 0.8f), 1);
  return im;
}

Image make_loadtext() {
  Image im(256, 32, rgb(0, 0, 0, 0));
  tex_type_centered(im, 128, 9, "loading", 1, rgb(1, 0.85f, 0.6f), rgb(0.8f, 0.55f, 0.3f), rgb(0, 0, 0, 0), 0);
  return im;
}

// Set against the right edge with a margin of 8, using the measured width; the same string must go
// to both calls or the margin is off. make_framelabel is its left-hand counterpart.
Image make_framelogo() {
  Image im(256, 32, rgb(0, 0, 0));
  tex_type(im, 256 - 8 - img_text_width("solstara 2006", 1), 9, "solstara 2006", 1, rgb(1, 0.85f, 0.5f),
           rgb(0.9f, 0.5f, 0.2f), rgb(0, 0, 0, 0), 0);
  img_alpha_from_luma(im);
  return im;
}

Image make_framelabel() {
  Image im(256, 32, rgb(0, 0, 0));
  tex_type(im, 8, 9, "korvax - invitation", 1, rgb(0.8f, 0.75f, 0.7f), rgb(0.55f, 0.5f, 0.45f), rgb(0, 0, 0, 0), 0);
  img_alpha_from_luma(im);
  return im;
}

// The ground of the opening's rings: the dark of the glide that follows
// them (id 2 draws its scene on black), warmed at the middle like the sky
// before sunrise, so the opening reads as one piece.
Image make_whiteground() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    float d = std::hypot((u - 0.5f) * 1.33f, v - 0.5f);
    float n = img_fbm(u, v, 6, 4, 21);
    // One ring every 2 * PI / 90, about 0.07 of the picture height or 54 canvas rows.
    float rings = 0.5f + 0.5f * std::cos(d * 90);
    // Reaches zero at d = 0.625, so the left and right edges, at 0.665, are black, while a trace
    // of warmth is left at the middle of the top and bottom edges.
    float k = std::clamp(1 - d * 1.6f, 0.0f, 1.0f);
    Rgba c = mix(rgb(0.0f, 0.0f, 0.0f), rgb(0.2f, 0.1f, 0.04f), k * k);
    // The rings only darken, by at most 15 %, and are left out within 0.15 of the centre.
    return scale(c, 1 - 0.15f * rings * (d > 0.15f ? 1.0f : 0.0f) - 0.1f * n);
  });
  return to_screen_texture(im);
}

// A soft streak. For alpha blending the colour is white and the shape is in
// alpha; the additive copy carries the shape in its colour.
float streak_shape(float u, float v) {
  float x = (u - 0.5f) * 2, y = (v - 0.5f) * 2;
  // Falls to zero at both ends of the streak, so the texture's left and right borders leave no
  // visible cut.
  float along = std::clamp(1 - x * x, 0.0f, 1.0f);
  // A wide soft body plus a narrow core. At the centre they add up to 1.6, which the clamp below
  // flattens to a solid bright middle.
  float k = std::exp(-y * y * 9) * along * along + std::exp(-y * y * 80) * along * 0.6f;
  return std::clamp(k, 0.0f, 1.0f);
}

Image make_streak() {
  Image im(512, 64);
  img_fill(im, [](float u, float v) { return rgb(1, 1, 1, streak_shape(u, v)); });
  return im;
}

Image make_streakadd() {
  Image im(512, 64);
  img_fill(im, [](float u, float v) {
    float k = streak_shape(u, v);
    return rgb(k, k, k, k);
  });
  return im;
}

// The part1 overlay is drawn by the glide (id 2), which has no white
// ground: bright type with a glow, for a dark picture.
Image make_presents() {
  // The scale 3 type is 42 pixels high, which leaves 11 rows above and below it in the 64.
  Image im(512, 64, rgb(0, 0, 0, 0));
  tex_type_centered(im, 256, 11, "korvax presents", 3, rgb(1, 0.92f, 0.75f), rgb(1, 0.7f, 0.35f),
                    rgb(0.1f, 0.04f, 0, 0.8f), 1, rgb(1, 0.55f, 0.15f, 0.5f), 3);
  return im;
}

Image make_title() {
  Image im(1024, 256, rgb(0, 0, 0, 0));
  // A dark halo, not an orange one: the title lands on the orange rings.
  tex_type_centered(im, 512, 22, "solstara 2006", 7, rgb(1, 0.95f, 0.7f), rgb(1, 0.55f, 0.15f),
                    rgb(0.12f, 0.05f, 0, 0.95f), 3, rgb(0.06f, 0.02f, 0, 0.8f), 5);
  tex_type_centered(im, 512, 150, "a demo party invitation", 3, rgb(1, 0.9f, 0.75f), rgb(0.9f, 0.65f, 0.35f),
                    rgb(0.1f, 0.04f, 0, 0.9f), 2, rgb(0.06f, 0.02f, 0, 0.75f), 3);
  return im;
}

Image make_twirl() {
  Image im(1024, 1024);
  img_fill(im, [](float u, float v) {
    // The small term keeps the radius off zero, where the logarithm in the next step would be
    // infinite.
    float x = u - 0.5f, y = v - 0.5f, r = std::hypot(x, y) + 1e-4f, a = std::atan2(y, x);
    // Five arms; the factor on the angle must be a whole number, or a seam would show where atan2
    // jumps from PI to -PI. The logarithm makes the pattern repeat each time the radius about
    // doubles, since exp(2 * PI / 9) is close to 2.
    float spiral = std::sin(a * 5 + std::log(r) * 9);
    float n = img_fbm(u, v, 4, 5, 31);
    float band = 0.5f + 0.5f * spiral;
    Rgba deep = rgb(0.02f, 0.08f, 0.16f), steel = rgb(0.18f, 0.32f, 0.48f), cyan = rgb(0.35f, 0.85f, 0.95f);
    Rgba c = mix(deep, steel, band * (0.6f + 0.4f * n));
    // The sixth power keeps the cyan to the crests: a band of 0.9 gives 0.53, one of 0.5 only
    // 0.016. It also weakens with distance from the centre.
    c = mix(c, cyan, std::pow(band, 6.0f) * std::clamp(1.2f - r * 1.6f, 0.0f, 1.0f));
    float centre = std::exp(-r * r * 40);
    return rgb(c.r + centre * 0.5f, c.g + centre * 0.8f, c.b + centre * 0.9f);
  });
  img_clamp(im);
  return im;
}

Image make_doorpanel() {
  Image im(256, 512, rgb(0, 0, 0));
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u, v, 8, 4, 41);
    // Six rows and three columns of plates. The first small part of each cell is darkened to 0.45
    // as a groove, between one and two pixels wide.
    float plate = (std::fmod(v * 6, 1.0f) < 0.02f || std::fmod(u * 3, 1.0f) < 0.015f) ? 0.45f : 1.0f;
    float g = (0.16f + 0.08f * n) * plate;
    return rgb(g * 0.95f, g, g * 1.1f);
  });
  // Hazard stripes along the meeting edge and a warm seam light.
  for (int y = 0; y < 512; ++y)
    for (int x = 200; x < 244; ++x) {
      // Summing x and y slants the stripes at 45 degrees, and each is 14 pixels wide along a row.
      // In row 0, x = 200 gives 14, even and yellow; x = 210 gives 15, dark.
      bool yellow = ((x + y) / 14) % 2 == 0;
      img_put(im, x, y, yellow ? rgb(0.75f, 0.55f, 0.05f) : rgb(0.05f, 0.04f, 0.03f), 1);
    }
  img_rect(im, 250, 0, 256, 512, rgb(1, 0.55f, 0.2f));
  // Two columns of rivets at x = 20 and 170; the twelfth row lands at 22 + 11 * 42.5 = 489.5,
  // still on the panel.
  for (int k = 0; k < 12; ++k)
    for (int c = 0; c < 2; ++c) img_disc(im, 20.0f + 150 * c, 22.0f + k * 42.5f, 3, rgb(0.4f, 0.42f, 0.45f));
  return im;
}

Image make_doorcorner() {
  Image im(128, 128, rgb(0, 0, 0, 0));
  img_rect(im, 0, 0, 128, 16, rgb(0.22f, 0.22f, 0.25f));
  img_rect(im, 0, 16, 16, 128, rgb(0.22f, 0.22f, 0.25f));
  // The lighter strips go over the inner two pixels of both bars, so they have to follow the bars.
  img_rect(im, 0, 14, 128, 16, rgb(0.5f, 0.5f, 0.55f));
  img_rect(im, 14, 16, 16, 128, rgb(0.5f, 0.5f, 0.55f));
  img_disc(im, 8, 8, 4, rgb(1, 0.5f, 0.1f));
  for (int k = 1; k < 4; ++k) {
    img_disc(im, 8.0f + k * 30, 8, 2, rgb(0.55f, 0.55f, 0.6f));
    img_disc(im, 8, 8.0f + k * 30, 2, rgb(0.55f, 0.55f, 0.6f));
  }
  return im;
}

Image make_hudring() {
  Image im(256, 256, rgb(0, 0, 0));
  img_ring(im, 128, 128, 110, 113, rgb(0.6f, 0.9f, 1), Blend::Add);
  img_ring(im, 128, 128, 92, 93.5f, rgb(0.4f, 0.7f, 0.9f), Blend::Add);
  // Sixty ticks, 6 degrees apart, with every fifth one 8 pixels long instead of 3.
  for (int k = 0; k < 60; ++k) {
    float a = k * 2 * PI / 60, r1 = (k % 5 == 0) ? 104.0f : 99.0f;
    img_line(im, 128 + std::cos(a) * 96, 128 + std::sin(a) * 96, 128 + std::cos(a) * r1, 128 + std::sin(a) * r1, 1.4f,
             rgb(0.5f, 0.85f, 1), Blend::Add);
  }
  for (int k = 0; k < 3; ++k) {
    float a0 = k * 2 * PI / 3;
    // Each arc is 40 overlapping discs: the step of 0.02 radians at radius 118 is 2.4 pixels, less
    // than the disc radius of 2.5, so they merge into a solid band of about 45 degrees.
    for (int s = 0; s < 40; ++s) {
      float a = a0 + s * 0.02f;
      img_disc(im, 128 + std::cos(a) * 118, 128 + std::sin(a) * 118, 2.5f, rgb(0.6f, 1, 1), Blend::Add);
    }
  }
  img_clamp(im);
  img_alpha_from_luma(im);
  return im;
}

Image make_grid() {
  Image im = screen_canvas();
  const float horizon = 330;
  img_fill(im, [&](float u, float v) {
    // Back to canvas pixels, with x measured from the centre, so that horizon and the distances
    // below can be given in rows.
    float y = v * 768, x = (u - 0.5f) * 1024;
    if (y < horizon) {
      float t = y / horizon;
      return mix(rgb(0.03f, 0.06f, 0.12f), rgb(0.16f, 0.26f, 0.4f), t);
    }
    // Perspective depth: about 140 at the bottom row and growing without a visible limit towards
    // the horizon, where the small term prevents a division by zero.
    float z = 80 / ((y - horizon) / 768 + 1e-3f);
    // fx is 1 on a grid line and 0 midway between two. The added 1000.5 cells keep the fmod
    // argument positive wherever lines are visible, and the half cell puts the picture's centre
    // between two lines.
    float gx = x / 768 * z, fx = std::fabs(std::fmod(gx + 1000.5f * 40, 40.0f) - 20) / 20;
    float fz = std::fabs(std::fmod(z, 40.0f) - 20) / 20;
    // The 40th power thins the lines; the last factor fades them before they crowd together near
    // the horizon. It is full up to z = 200, about row 636, and a quarter at z = 400, about row
    // 483.
    float line = std::max(std::pow(fx, 40.0f), std::pow(fz, 40.0f)) * std::clamp(4000 / (z * z) * 10, 0.0f, 1.0f);
    Rgba base = mix(rgb(0.2f, 0.3f, 0.45f), rgb(0.04f, 0.07f, 0.13f), std::clamp((y - horizon) / 200, 0.0f, 1.0f));
    return mix(base, rgb(0.5f, 0.8f, 1.0f), line * 0.9f);
  });
  img_glow(im, 512, horizon, 600, rgb(0.2f, 0.4f, 0.55f), 3);
  img_clamp(im);
  return to_screen_texture(im);
}

Image make_sky_day() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    // A deep blue zenith, where the day's lines are typed, paling to the horizon.
    Rgba sky = mix(rgb(0.03f, 0.1f, 0.36f), rgb(0.8f, 0.9f, 1.0f), std::pow(v, 1.3f));
    // Sampling v more densely than u flattens the clouds into wide shapes.
    float c = img_fbm(u * 1.0f, v * 1.6f, 4, 6, 51);
    float band = std::clamp(1 - std::fabs(v - 0.45f) * 2.6f, 0.0f, 1.0f);
    // Noise below 0.48 leaves clear sky. The band term limits clouds to v between about 0.07 and
    // 0.83.
    float cloud = std::clamp((c - 0.48f) * 4, 0.0f, 1.0f) * band;
    // Uses the same noise as the cover, so thin cloud edges stay white and the thick parts turn
    // grey.
    Rgba white = mix(rgb(1, 1, 1), rgb(0.75f, 0.8f, 0.9f), std::clamp((c - 0.5f) * 3, 0.0f, 1.0f));
    return mix(sky, white, cloud * 0.85f);
  });
  img_glow(im, 790, 168, 420, rgb(0.5f, 0.45f, 0.3f), 2.5f);
  img_clamp(im);
  return to_screen_texture(im);
}

Image make_part4grid() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    float x = u * 1024, y = v * 768;
    // Lines one canvas pixel wide every 32, giving 32 columns and 24 rows on the canvas; the later
    // resize squeezes the row spacing to about 21.
    bool line = std::fmod(x, 32.0f) < 1 || std::fmod(y, 32.0f) < 1;
    float d = std::hypot((u - 0.5f) * 1.33f, v - 0.55f);
    float vign = std::clamp(1 - d * 1.2f, 0.0f, 1.0f);
    // A night sky, not black: deep blue, lighter towards the bottom where
    // the city's own light would haze it, so the thin edges in front of it
    // and the solid city after them stand in a picture that reads.
    float haze = v;
    Rgba c = rgb(0.02f + 0.07f * haze, 0.04f + 0.1f * haze, 0.13f + 0.17f * haze + 0.05f * vign);
    // Lines are mixed in at 0.4 towards the corners and fully at the centre of the vignette.
    if (line) c = mix(c, rgb(0.1f, 0.17f, 0.35f), 0.4f + 0.6f * vign);
    return c;
  });
  return to_screen_texture(im);
}

Image make_radar() {
  Image im(256, 256, rgb(0, 0, 0));
  for (int k = 1; k <= 3; ++k) img_ring(im, 128, 128, k * 38.0f, k * 38.0f + 1.4f, rgb(0.3f, 0.6f, 1), Blend::Add);
  img_line(im, 10, 128, 246, 128, 1, rgb(0.2f, 0.4f, 0.7f), Blend::Add);
  img_line(im, 128, 10, 128, 246, 1, rgb(0.2f, 0.4f, 0.7f), Blend::Add);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float dx = x + 0.5f - 128, dy = y + 0.5f - 128, r = std::hypot(dx, dy);
      // Just outside the outermost ring, which ends at 115.4, so the sweep does not spill past it.
      if (r > 116) continue;
      float a = std::atan2(dy, dx);
      // Moves the angle into 0 to 2 * PI; without it the negative half would pass the wedge test
      // below with values above 1.
      if (a < 0) a += 2 * PI;
      float wedge = a < 1.2f ? (1 - a / 1.2f) : 0;
      img_put(im, x, y, rgb(0.3f, 0.7f, 1), wedge * wedge * 0.8f, Blend::Add);
    }
  // Blips from a fixed seed, kept within 45 pixels of the centre on each axis.
  for (int k = 0; k < 5; ++k)
    img_glow(im, 128 + 90 * img_hash(k, 0, 61) - 45, 128 + 90 * img_hash(k, 1, 61) - 45, 6, rgb(0.6f, 0.9f, 1), 1.5f);
  img_clamp(im);
  img_alpha_from_luma(im);
  return im;
}

Image make_space() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    Rgba base = mix(rgb(0.0f, 0.008f, 0.035f), rgb(0.015f, 0.04f, 0.12f), v);
    float n = img_fbm(u, v, 3, 6, 71), m = img_fbm(u + 0.3f, v, 5, 5, 72);
    // Only noise above 0.45 shows as nebula. The second noise modulates the red alone, so the
    // clouds drift between blue and violet.
    float neb = std::clamp((n - 0.45f) * 3, 0.0f, 1.0f);
    return rgb(base.r + neb * 0.16f * m, base.g + neb * 0.05f, base.b + neb * 0.22f);
  });
  stars(im, 900, 73, 1, rgb(0.7f, 0.8f, 1));
  img_clamp(im);
  return to_screen_texture(im);
}

Image make_planet() {
  Image im(512, 512, rgb(0, 0, 0, 0));
  // Leaves room for the halo, which reaches 1.08 * 230 = 248 pixels of the 256 available.
  const float R = 230;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      float dx = (x + 0.5f - 256) / R, dy = (y + 0.5f - 256) / R, d2 = dx * dx + dy * dy;
      if (d2 < 1) {
        // With dz, the three values form the unit normal of a sphere seen from the front, which
        // the light and the map coordinates are both built on.
        float dz = std::sqrt(1 - d2);
        // Dot product with a light direction of nearly unit length, towards smaller x, smaller y
        // and the viewer. The clamp leaves the far side dark.
        float lit = std::clamp(-dx * 0.55f - dy * 0.45f + dz * 0.7f, 0.0f, 1.0f);
        float lon = std::atan2(dx, dz), lat = std::asin(std::clamp(dy, -1.0f, 1.0f));
        float n = img_fbm(lon / (2 * PI) + 0.5f, lat / PI + 0.5f, 6, 5, 81);
        // Stripes by latitude, with the noise shifting their phase so that they waver.
        float bands = 0.5f + 0.5f * std::sin(lat * 14 + n * 6);
        Rgba c = mix(rgb(0.55f, 0.25f, 0.1f), rgb(0.95f, 0.65f, 0.35f), bands);
        c = scale(c, 0.08f + 0.95f * lit);
        float rim = std::pow(1 - dz, 3.0f);
        // The blue part of the rim ignores the light, so a thin blue edge remains on the night
        // side too.
        c = rgb(c.r + rim * 0.3f * lit, c.g + rim * 0.4f * lit, c.b + rim * 0.7f);
        // Distance to the limb in pixels, cut off at 1: it softens only the outermost pixel of the
        // disc.
        float edge = std::clamp((1 - std::sqrt(d2)) * R, 0.0f, 1.0f);
        img_put(im, x, y, c, edge, Blend::Replace);
        im.at(x, y).a = edge;
      }
      float d = std::sqrt(d2);
      if (d >= 1 && d < 1.08f) {
        // Falls from 1 at the limb to 0 at 1.08 radii; squared, halfway out gives 0.25 * 0.6 =
        // 0.15.
        float k = 1 - (d - 1) / 0.08f;
        img_put(im, x, y, rgb(0.4f, 0.6f, 1), k * k * 0.6f, Blend::Over);
      }
    }
  img_clamp(im);
  return im;
}

// The crash's sky at dusk: deep blue overhead, the crash scene's fog colour
// (0.12, 0.13, 0.2) at the horizon so the far ground fades into it, slow
// smoke drifting across, a faint warmth low down from the fires.
Image make_smokesky() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u * 1.3f, v, 4, 6, 91), m = img_fbm(u, v * 2, 8, 4, 92);
    float smoke = std::clamp(n * 1.4f - 0.3f, 0.0f, 1.0f);
    // Complete at v = 0.5, so the horizon colour holds from the middle of the picture down, before
    // smoke and warmth are applied.
    float g = std::pow(std::clamp(v / 0.5f, 0.0f, 1.0f), 1.5f);
    Rgba c = mix(rgb(0.03f, 0.035f, 0.075f), rgb(0.12f, 0.13f, 0.2f), g);
    c = mix(c, rgb(0.07f, 0.075f, 0.11f), 0.45f * smoke);
    float low = std::pow(v, 3.0f);
    return rgb(c.r + low * (0.09f + 0.04f * m), c.g + low * 0.035f, c.b + low * 0.01f);
  });
  img_clamp(im);
  return to_screen_texture(im);
}

Image make_part6bg() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    float x = (u - 0.5f) * 1.33f, y = v - 0.5f, d = std::hypot(x, y);
    // The 30th power narrows the cosine to thin rings about 0.09 of the height apart, fading with
    // distance.
    float arcs = std::pow(0.5f + 0.5f * std::cos(d * 70), 30.0f) * std::clamp(1 - d, 0.0f, 1.0f);
    float n = img_fbm(u, v, 4, 4, 101);
    float g = std::clamp(0.9f - d * 1.3f, 0.0f, 1.0f);
    return rgb(0.0f, 0.03f + 0.13f * g * g + 0.04f * n * g + 0.08f * arcs, 0.02f + 0.05f * g + 0.03f * arcs);
  });
  stars(im, 300, 102, 0.6f, rgb(0.6f, 1, 0.7f));
  img_clamp(im);
  return to_screen_texture(im);
}

Image make_beam() {
  Image im(128, 512, rgb(0, 0, 0));
  img_fill(im, [](float u, float v) {
    float x = (u - 0.5f) * 2;
    // The sine closes the beam at its top and bottom ends, the exponential at its sides.
    float k = std::exp(-x * x * 10) * std::sin(v * PI) * (0.8f + 0.2f * img_fbm(u, v, 4, 3, 111));
    return rgb(k, k, k, k);
  });
  return im;
}

Image make_heat() {
  Image im(256, 64, rgb(0, 0, 0));
  img_fill(im, [](float u, float v) {
    float n = img_fbm(u * 2, v, 8, 4, 121);
    // Grows towards v = 1 and is zero at v = 0: halfway the power gives about 0.22. The sine
    // closes the left and right edges.
    float k = std::pow(v, 2.2f) * (0.6f + 0.6f * n) * std::sin(u * PI);
    k = std::clamp(k, 0.0f, 1.0f);
    return rgb(k, k, k, k);
  });
  return im;
}

Image make_sky_night() {
  Image im = screen_canvas();
  img_fill(im, [](float u, float v) {
    Rgba c = mix(rgb(0.01f, 0.005f, 0.04f), rgb(0.12f, 0.05f, 0.22f), std::pow(v, 1.8f));
    float n = img_fbm(u * 1.5f, v, 4, 5, 131);
    float aur = std::clamp((n - 0.5f) * 3, 0.0f, 1.0f) * std::clamp(1 - std::fabs(v - 0.35f) * 4, 0.0f, 1.0f);
    return rgb(c.r + aur * 0.05f, c.g + aur * 0.06f, c.b + aur * 0.16f);
  });
  // The limit of 560 keeps stars out of the lowest 208 canvas rows.
  stars(im, 700, 132, 0.9f, rgb(0.8f, 0.7f, 1), 560);
  img_disc(im, 820, 140, 34, rgb(0.95f, 0.93f, 1));
  img_glow(im, 820, 140, 200, rgb(0.25f, 0.2f, 0.4f), 2);
  img_clamp(im);
  return to_screen_texture(im);
}

// Lines are neither wrapped nor measured. They start at rows 80, 118, 156 and 194, and at 28
// pixels each the fourth ends at 222; a fifth would end at 260, beyond the image.
Image make_panel(const char* title, std::initializer_list<const char*> lines, Rgba accent) {
  Image im(512, 256, rgb(0, 0, 0, 0));
  img_panel(im, 8, 8, 500, 244, 18, rgb(0.04f, 0.03f, 0.1f, 0.86f), accent, 3);
  img_rect(im, 28, 62, 484, 64, scale(accent, 0.8f));
  tex_type(im, 30, 22, title, 2, rgb(1, 1, 1), mix(accent, rgb(1, 1, 1), 0.4f), rgb(0, 0, 0, 0), 0, accent, 3);
  int y = 80;
  for (const char* l : lines) {
    tex_type(im, 30, y, l, 2, rgb(0.95f, 0.92f, 1), rgb(0.75f, 0.72f, 0.85f), rgb(0, 0, 0, 0), 0);
    y += 38;
  }
  return im;
}

Image make_panel_a01() {
  return make_panel("solstara 2006",
                    {"june 23rd to 25th", "the old ferry hall", "on solstara isle", "doors open friday noon"},
                    rgb(0.55f, 0.4f, 1.0f));
}

Image make_panel_a03() {
  return make_panel("competitions",
                    {"demo - intro 64k - intro 4k", "oldschool - wild - music", "graphics - photo - fast",
                     "prizes for the top three"},
                    rgb(0.3f, 0.7f, 1.0f));
}

Image make_endlogo() {
  Image im(768, 256, rgb(0, 0, 0, 0));
  // Three lines with room between them (the signature touched the line
  // above): 112, 42 and 28 pixels of ink, 16 and 30 apart.
  tex_type_centered(im, 384, 8, "solstara", 8, rgb(1, 0.97f, 0.85f), rgb(1, 0.55f, 0.2f), rgb(0.15f, 0.05f, 0.2f, 0.9f),
                    3, rgb(0.8f, 0.4f, 1, 0.6f), 6);
  // Gives 136 and 208, so the last line ends at 236. The scales here must match those passed to
  // the three type calls, or the gaps change.
  const int line2 = 8 + img_text_height(8) + 16, line3 = line2 + img_text_height(3) + 30;
  tex_type_centered(im, 384, line2, "2006 - see you there", 3, rgb(0.95f, 0.9f, 1), rgb(0.7f, 0.6f, 1),
                    rgb(0.1f, 0.05f, 0.2f, 0.8f), 1);
  tex_type_centered(im, 384, line3, "korvax", 2, rgb(1, 0.8f, 0.55f), rgb(1, 0.6f, 0.3f), rgb(0.1f, 0.05f, 0.2f, 0.8f),
                    1);
  // Stretches the width alone, by a third, so the letters come out wider at the same height.
  return img_resize(im, 1024, 256);
}

// A soft dark oval, solid over its middle half, for the closing logo.
Image make_logoshade() {
  Image im(256, 128, rgb(0, 0, 0, 0));
  img_fill(im, [](float u, float v) {
    float d = std::hypot((u - 0.5f) * 2, (v - 0.5f) * 2);
    // Full up to d = 0.5, then down to zero at the oval's rim, which touches the borders; the
    // smooth curve below gives half strength at d = 0.75.
    float t = std::clamp((1 - d) * 2, 0.0f, 1.0f);
    return rgb(0.03f, 0.015f, 0.07f, 0.85f * t * t * (3 - 2 * t));
  });
  return im;
}

// Dark, fading out towards its right edge and its top and bottom.
Image make_textshade() {
  Image im(256, 256, rgb(0, 0, 0, 0));
  img_fill(im, [](float u, float v) {
    // Solid over the left two thirds; the top and bottom fades each take an eighth of the height.
    float fx = std::clamp((1 - u) * 3, 0.0f, 1.0f), fy = std::clamp(std::min(v, 1 - v) * 8, 0.0f, 1.0f);
    return rgb(0, 0.02f, 0.01f, 0.85f * fx * fy);
  });
  return im;
}

Image make_credpanel() {
  Image im(512, 128, rgb(0, 0, 0, 0));
  img_fill(im, [](float u, float v) {
    // Solid for three quarters of the width, then fading out to the right.
    float fade = std::clamp((1 - u) * 4, 0.0f, 1.0f);
    // Nearly opaque: the routine types the role labels at 0.6 of white,
    // which needs a dark ground to read; one panel under heading, labels
    // and names alike.
    return rgb(0.03f, 0.01f, 0.08f, 0.97f * fade);
  });
  img_hgradient(im, 0, 0, 512, 2, rgb(0.7f, 0.5f, 1), rgb(0.2f, 0.1f, 0.4f, 0));
  tex_type(im, 8, 6, "credits", 1, rgb(0.8f, 0.7f, 1), rgb(0.6f, 0.5f, 0.9f), rgb(0, 0, 0, 0), 0);
  return im;
}

} // namespace

// Entries hold the drawing functions, not pictures, so making the list draws nothing. In this list
// the flag is true for the pictures that carry their shape in alpha and false for those that fill
// the whole frame.
std::vector<TexDef> tex_layer_defs() {
  return {
      {"white.tga", make_white, false},
      {"glow.tga", make_glow, true},
      {"envflare.tga", make_envflare, true},
      {"loadbg.tga", make_loadbg, false},
      {"sunring.tga", make_sunring, true},
      {"logo.tga", make_logo, true},
      {"loadtext.tga", make_loadtext, true},
      {"framelogo.tga", make_framelogo, true},
      {"framelabel.tga", make_framelabel, true},
      {"whiteground.tga", make_whiteground, false},
      {"streak.tga", make_streak, true},
      {"streakadd.tga", make_streakadd, true},
      {"presents.tga", make_presents, true},
      {"title.tga", make_title, true},
      {"twirl.tga", make_twirl, false},
      {"doorpanel.tga", make_doorpanel, false},
      {"doorcorner.tga", make_doorcorner, true},
      {"hudring.tga", make_hudring, true},
      {"grid.tga", make_grid, false},
      {"sky_day.tga", make_sky_day, false},
      {"part4grid.tga", make_part4grid, false},
      {"radar.tga", make_radar, true},
      {"space.tga", make_space, false},
      {"planet.tga", make_planet, true},
      {"smokesky.tga", make_smokesky, false},
      {"part6bg.tga", make_part6bg, false},
      {"beam.tga", make_beam, true},
      {"heat.tga", make_heat, true},
      {"sky_night.tga", make_sky_night, false},
      {"panel_a01.tga", make_panel_a01, true},
      {"panel_a03.tga", make_panel_a03, true},
      {"endlogo.tga", make_endlogo, true},
      {"credpanel.tga", make_credpanel, true},
      {"textshade.tga", make_textshade, true},
      {"logoshade.tga", make_logoshade, true},
  };
}
