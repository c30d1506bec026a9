// The eighteen party posters of the poster sphere: each its own background
// design and palette, with large words in the demo's pixel glyphs.
#include "textures_internal.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float PI = 3.14159265f;
constexpr int SIZE = 256;

// a and b are the two ends of the background blend; the two inks colour the words, and accent also
// colours the border.
struct Palette {
  Rgba a, b, ink_top, ink_bottom, accent;
};

struct PosterDef {
  std::vector<std::string> words;
  int style;
  Palette pal;
  bool type_low; // words in the lower half (else upper)
};

// Each style reduces a point to one blend value t, where 0 gives p.a and 1 gives p.b, so any style
// works with any palette. The seed changes the clouds and the grain; the other shapes depend on
// position alone.
void background(Image& im, int style, const Palette& p, uint32_t seed) {
  img_fill(im, [&](float u, float v) {
    float x = u - 0.5f, y = v - 0.5f, r = std::hypot(x, y), ang = std::atan2(y, x);
    float t = 0;
    switch (style) {
    // The cosine goes through 16 periods in a full turn, which the threshold cuts into 16 rays of
    // b with equal gaps of a.
    case 0: t = 0.5f + 0.5f * std::cos(ang * 16); t = t > 0.5f ? 1.0f : 0.0f; break;         // sunburst
    case 1: t = std::fmod(r * 14, 1.0f) < 0.5f ? 1.0f : 0.0f; break;                           // rings
    case 2: t = std::fmod((u + v) * 8, 1.0f) < 0.5f ? 1.0f : 0.0f; break;                      // stripes
    case 3: {                                                                                   // perspective grid
      // Above the horizon t climbs from 0 to 0.3 as a plain sky; this break leaves the switch, so
      // the grid below is skipped.
      if (v < 0.45f) { t = v / 0.45f * 0.3f; break; }
      // Depth is the inverse of the distance below the horizon. The 0.02 keeps the divisor off
      // zero: z is 10 at v = 0.45 and about 0.35 at v = 1.
      float z = 0.2f / (v - 0.45f + 0.02f), gx = x * z * 6;
      // gx stays within -30 to 30, so adding 100.5 keeps fmod's argument positive, and its half
      // puts the middle of a cell at x = 0. A value above 0.45 lies within 0.05 of a cell edge,
      // which makes the grid line.
      float fx = std::fabs(std::fmod(gx + 100.5f, 1.0f) - 0.5f), fz = std::fabs(std::fmod(z * 2, 1.0f) - 0.5f);
      t = (fx > 0.45f || fz > 0.45f) ? 1.0f : 0.2f;
      break;
    }
    case 4: t = std::clamp((img_fbm(u, v, 4, 5, seed) - 0.35f) * 2.5f, 0.0f, 1.0f); break;  // clouds
    case 5: t = ((int(u * 8) + int(v * 8)) % 2) ? 1.0f : 0.0f; break;                        // checker
    case 6: {                                                                                   // halftone dots
      float cx = std::fmod(u * 16, 1.0f) - 0.5f, cy = std::fmod(v * 16, 1.0f) - 0.5f;
      // The dot radius grows with v from nothing to 0.45 of a cell, below the half cell at which
      // neighbours would touch.
      t = std::hypot(cx, cy) < 0.45f * v ? 1.0f : 0.0f;
      break;
    }
    case 7: t = 0.5f + 0.5f * std::sin(v * 40 + std::sin(u * 6) * 3); t = t > 0.6f ? 1.0f : 0.0f; break; // waves
    case 8: {                                                                                   // sun on a horizon
      float sun = std::hypot(x, y + 0.05f) < 0.3f ? 1.0f : 0.0f;
      // Below the sun's centre, gaps repeat 30 times per unit and widen with distance: 0.1 below
      // it they take 22 percent of each period, and about 37 percent at the horizon, v = 0.62.
      float cut = (y > -0.05f && std::fmod((y + 0.05f) * 30, 1.0f) < (y + 0.05f) * 2.2f) ? 0.0f : 1.0f;
      t = v > 0.62f ? 0.15f : sun * cut;
      break;
    }
    default: {                                                                                  // mountains
      float h1 = 0.55f + 0.12f * std::sin(u * 9 + 1) + 0.06f * std::sin(u * 23);
      float h2 = 0.7f + 0.08f * std::sin(u * 5 + 3) + 0.04f * std::sin(u * 31);
      // The h2 ridge is tested first, so it covers the h1 ridge wherever the two cross.
      t = v > h2 ? 1.0f : (v > h1 ? 0.55f : 0.0f);
      break;
    }
    }
    Rgba c = mix(p.a, p.b, t);
    float grain = img_hash(int(u * SIZE), int(v * SIZE), seed) - 0.5f;
    return scale(c, 0.96f + 0.08f * grain);
  });
}

Image make_poster(const PosterDef& d, int index) {
  Image im(SIZE, SIZE);
  background(im, d.style, d.pal, 500 + index);
  // Darken behind the words so they read on any background.
  int scale_px = 8;
  // The height counts a gap of 3 * s after every line, the last one included, so it is slightly
  // stricter than block_h, which drops that gap.
  auto fits = [&](int s) {
    int w = 0;
    for (auto& l : d.words) w = std::max(w, img_text_width(l, s));
    int h = static_cast<int>(d.words.size()) * (img_text_height(s) + 3 * s);
    return w <= 226 && h <= 150;
  };
  while (scale_px > 1 && !fits(scale_px)) --scale_px;
  int line_h = img_text_height(scale_px) + 3 * scale_px;
  int block_h = static_cast<int>(d.words.size()) * line_h - 3 * scale_px;
  // Low words end 46 pixels above the bottom edge, at row 210, with the small print at the top;
  // high words start at row 24 and the print goes to row 226. The two must move together or the
  // bands overlap.
  int y0 = d.type_low ? SIZE - 46 - block_h : 24;
  img_rect(im, 0, y0 - 10, SIZE, y0 + block_h + 10, rgb(0, 0, 0, 0.35f));
  for (size_t i = 0; i < d.words.size(); ++i)
    tex_type_centered(im, SIZE / 2, y0 + static_cast<int>(i) * line_h, d.words[i], scale_px, d.pal.ink_top,
                      d.pal.ink_bottom, rgb(0, 0, 0, 0.85f), std::max(1, scale_px / 2), d.pal.accent, 3);
  // Small print and a border on every poster.
  int sy = d.type_low ? 14 : SIZE - 30;
  img_rect(im, 0, sy - 4, SIZE, sy + 18, rgb(0, 0, 0, 0.55f));
  tex_type_centered(im, SIZE / 2, sy, "solstara 2006 - june 23-25", 1, rgb(1, 1, 1), rgb(0.85f, 0.85f, 0.85f),
                    rgb(0, 0, 0, 0), 0);
  // The borders come after the dark bands, which span the full width and would otherwise cover
  // them.
  img_rect_outline(im, 0, 0, SIZE, SIZE, 4, d.pal.accent);
  img_rect_outline(im, 6, 6, SIZE - 6, SIZE - 6, 1, scale(d.pal.accent, 0.7f));
  img_clamp(im);
  return im;
}

// The position in this list sets both the file number and the seed, so inserting an entry renames
// every later poster and changes its grain. Style 9 has no case of its own and reaches the
// default, the mountains.
std::vector<PosterDef> poster_list() {
  auto pal = [](uint32_t a, uint32_t b, uint32_t t, uint32_t bo, uint32_t acc) {
    return Palette{hex(a), hex(b), hex(t), hex(bo), hex(acc)};
  };
  return {
      {{"solstara", "2006"}, 0, pal(0xF2A23A, 0xFFD98A, 0xFFFFFF, 0xFFE0B0, 0xB0400A), false},
      {{"demo", "compo"}, 3, pal(0x0B1030, 0x3A6CFF, 0xFFFFFF, 0x9FD0FF, 0x3A6CFF), false},
      {{"4k", "intro"}, 5, pal(0x101010, 0xE8E8E8, 0xFF3060, 0xB00030, 0xFF3060), true},
      {{"64k", "intro"}, 1, pal(0x2A0845, 0x6A1B9A, 0xFFE45C, 0xFF9F1C, 0xFFE45C), true},
      {{"music"}, 7, pal(0x003838, 0x00A3A3, 0xFFFFFF, 0xB0FFF0, 0x00E0D0), false},
      {{"pixel", "art"}, 6, pal(0xFFF4E0, 0xE0306A, 0x2A2AFF, 0x101080, 0xE0306A), false},
      {{"wild", "compo"}, 4, pal(0x1A3300, 0x9BE000, 0xFFFFFF, 0xE6FF9A, 0x9BE000), true},
      {{"old", "school"}, 2, pal(0x40318D, 0x7869C4, 0xFFFFFF, 0xC8C0FF, 0xA0A0FF), false},
      {{"party", "hall"}, 9, pal(0x0E2A47, 0xF08A24, 0xFFFFFF, 0xFFE2B8, 0xF08A24), false},
      {{"june", "23-25"}, 8, pal(0x3B0A2A, 0xFF6A3D, 0xFFF0D0, 0xFFC070, 0xFF6A3D), true},
      {{"bring", "your", "machine"}, 5, pal(0x004466, 0x0077AA, 0xFFFFFF, 0xCFEFFF, 0x40D0FF), false},
      {{"live", "act"}, 1, pal(0x000000, 0xD4145A, 0xFFFFFF, 0xFFB0D0, 0xFF4D8D), false},
      {{"sauna!"}, 4, pal(0x5A1E00, 0xFF8C42, 0xFFFFFF, 0xFFE0C0, 0xFFB070), true},
      {{"fast", "compos"}, 2, pal(0x111111, 0xFFCC00, 0xFFFFFF, 0xFFEE99, 0xFFCC00), true},
      {{"photo"}, 6, pal(0x202830, 0x8FA8C0, 0xFFFFFF, 0xDDE8F0, 0xFFD24C), false},
      {{"big", "screen"}, 3, pal(0x150020, 0xC040FF, 0xFFFFFF, 0xF0C0FF, 0xC040FF), true},
      {{"sun", "rise"}, 8, pal(0x102050, 0xFFB347, 0xFFFFFF, 0xFFE3B0, 0xFFB347), false},
      {{"be", "there!"}, 0, pal(0x00703C, 0x35C46A, 0xFFFFFF, 0xD0FFE0, 0xFFFFFF), true},
  };
}

} // namespace

std::vector<TexDef> tex_poster_defs() {
  std::vector<TexDef> out;
  auto list = poster_list();
  for (size_t i = 0; i < list.size(); ++i) {
    PosterDef d = list[i];
    int idx = static_cast<int>(i);
    // The lambda holds its own copies of d and idx because it is called after list is gone.
    out.push_back({"poster" + std::to_string(i) + ".tga", [d, idx] { return make_poster(d, idx); }, false});
  }
  return out;
}
