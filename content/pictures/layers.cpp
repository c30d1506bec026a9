// The 27 layer sets. Costs matter on a software renderer: a full-screen
// blended quad costs about 3 ms, so overlays cover only where they draw and
// every layer that has done its job shrinks to zero size (nothing to fill).
// Additive layers (BLEND_ADD) ignore alpha: they fade by their colour.
#include "layers.h"

#include "interface/interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

LKey lk(int time, float x, float y, float w, float h, float r, float g, float b, float a, float angle, int ease) {
  LKey k;
  k.time = time, k.x = x, k.y = y, k.w = w, k.h = h, k.r = r, k.g = g, k.b = b, k.a = a, k.angle = angle;
  k.ease = ease;
  return k;
}

LKey lk_hidden(int time, float x, float y) { return lk(time, x, y, 0, 0, 0, 0, 0, 0); }

namespace {

constexpr float W = 1024, H = 768;

LLayer layer(const std::string& image, const std::string& note, BlendCode blend, std::vector<LKey> keys) {
  LLayer l;
  l.image = image;
  l.note = note;
  l.blend = blend;
  l.keys = std::move(keys);
  return l;
}

// A full-screen opaque picture, one key.
LLayer backdrop(const std::string& image, const std::string& note) {
  return layer(image, note, BLEND_NONE, {lk(0, W / 2, H / 2, W, H)});
}

// An additive colour at an intensity 0..1.
LKey add_key(int time, float x, float y, float w, float h, float r, float g, float b, float k, float angle = 0,
             int ease = 0) {
  return lk(time, x, y, w, h, r * k, g * k, b * k, 255, angle, ease);
}

// Deterministic small hash for rhythmic variation.
float vary(int a, int b) {
  uint32_t h = static_cast<uint32_t>(a) * 2654435761u ^ static_cast<uint32_t>(b) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return (h & 0xFFFF) / 65535.0f;
}

LSet set_loading() {
  LSet s{"loading", {}};
  s.layers.push_back(backdrop("loadbg.tga", "background"));
  s.layers.push_back(layer("sunring.tga", "turning sun ring", BLEND_ADD,
                           {add_key(0, 512, 440, 380, 380, 255, 190, 90, 0.2f, 0),
                            add_key(500, 512, 440, 400, 400, 255, 190, 90, 0.9f, -300),
                            add_key(999, 512, 440, 420, 420, 255, 200, 110, 1.0f, -600)}));
  s.layers.push_back(layer("logo.tga", "title", BLEND_ALPHA,
                           {lk(0, 512, 440, 640, 160, 255, 255, 255, 0), lk(250, 512, 440, 704, 176, 255, 255, 255, 255, 0, 1),
                            lk(999, 512, 440, 720, 180)}));
  s.layers.push_back(layer("white.tga", "bar ground", BLEND_ALPHA, {lk(0, 512, 200, 608, 14, 70, 50, 30, 200)}));
  s.layers.push_back(layer("white.tga", "bar fill", BLEND_NONE,
                           {lk(0, 210, 200, 0, 8, 255, 190, 80), lk(999, 512, 200, 604, 8, 255, 210, 120)}));
  s.layers.push_back(layer("loadtext.tga", "caption", BLEND_ALPHA, {lk(0, 512, 160, 256, 32, 255, 255, 255, 200)}));
  return s;
}

LSet set_frame() {
  LSet s{"frame", {}};
  s.layers.push_back(layer("white.tga", "top bar", BLEND_NONE, {lk(0, 512, 748, W, 40, 0, 0, 0)}));
  s.layers.push_back(layer("white.tga", "bottom bar", BLEND_NONE, {lk(0, 512, 20, W, 40, 0, 0, 0)}));
  s.layers.push_back(layer("white.tga", "left edge", BLEND_NONE, {lk(0, 2, 384, 4, 688, 0, 0, 0)}));
  s.layers.push_back(layer("white.tga", "right edge", BLEND_NONE, {lk(0, 1022, 384, 4, 688, 0, 0, 0)}));
  s.layers.push_back(layer("white.tga", "top line", BLEND_ADD, {add_key(0, 512, 727, W, 2, 200, 140, 60, 0.6f)}));
  s.layers.push_back(layer("white.tga", "bottom line", BLEND_ADD, {add_key(0, 512, 41, W, 2, 200, 140, 60, 0.6f)}));
  s.layers.push_back(layer("framelogo.tga", "logo", BLEND_ADD, {add_key(0, 878, 20, 256, 32, 255, 255, 255, 1)}));
  s.layers.push_back(layer("framelabel.tga", "label", BLEND_ADD, {add_key(0, 138, 748, 256, 32, 255, 255, 255, 0.8f)}));
  return s;
}

LSet set_white() {
  LSet s{"white", {}};
  s.layers.push_back(backdrop("whiteground.tga", "white ground"));
  return s;
}

// Three smears across the screen in the first quarter of the set's time.
LSet set_streaks(const std::string& name, bool vertical) {
  LSet s{name, {}};
  for (int k = 0; k < 3; ++k) {
    int t0 = 10 + 70 * k;
    float lane = vertical ? 260.0f + 250 * k : 250.0f + 140 * k;
    float from = vertical ? 1150.0f : -300.0f, to = vertical ? -380.0f : 1330.0f;
    float len = 1000, thick = 130 - 25 * k, angle = vertical ? 90.0f : 0.0f;
    auto at = [&](int t, float pos, float a, float scale) {
      float x = vertical ? lane : pos, y = vertical ? pos : lane;
      return lk(t, x, y, len * scale, thick, 255, 170, 70, a, angle);
    };
    s.layers.push_back(layer("streak.tga", vertical ? "vertical streak" : "horizontal streak", BLEND_ALPHA,
                             {lk_hidden(t0 - 1), at(t0, from, 0, 0.6f), at(t0 + 40, from + (to - from) * 0.3f, 230, 1),
                              at(t0 + 230, to, 0, 1.4f), lk_hidden(t0 + 231)}));
  }
  return s;
}

LSet set_part1() {
  LSet s{"part1", {}};
  s.layers.push_back(layer("presents.tga", "korvax presents", BLEND_ALPHA,
                           {lk(0, 512, 610, 512, 64, 255, 255, 255, 0), lk(90, 512, 610, 512, 64),
                            lk(380, 512, 610, 528, 66), lk(460, 512, 610, 560, 70, 255, 255, 255, 0), lk_hidden(461)}));
  s.layers.push_back(layer("title.tga", "the title", BLEND_ALPHA,
                           {lk_hidden(499), lk(500, 512, 150, 700, 175, 255, 255, 255, 0),
                            lk(640, 512, 150, 768, 192, 255, 255, 255, 255, 0, 1), lk(1000, 512, 150, 790, 197)}));
  return s;
}

LSet set_twirl() {
  LSet s{"twirl", {}};
  s.layers.push_back(layer("twirl.tga", "swirl", BLEND_NONE, {lk(0, 512, 384, 1400, 1400, 255, 255, 255, 255, 0),
                                                     lk(1000, 512, 384, 1400, 1400, 255, 255, 255, 255, 150)}));
  s.layers.push_back(layer("glow.tga", "centre glow", BLEND_ADD,
                           {add_key(0, 512, 384, 600, 600, 120, 220, 255, 0.35f),
                            add_key(500, 512, 384, 700, 700, 120, 220, 255, 0.6f),
                            add_key(1000, 512, 384, 600, 600, 120, 220, 255, 0.35f)}));
  return s;
}

LSet set_part3dooronly() {
  LSet s{"part3dooronly", {}};
  // The hatch opens at the start of the flight: it starts to move on the
  // cut into the trench and is gone a bar later.
  s.layers.push_back(layer("doorpanel.tga", "left door", BLEND_NONE,
                           {lk(0, 256, 384, 512, 768, 255, 255, 255, 255, 0, 2), lk(40, -262, 384, 512, 768),
                            lk_hidden(41)}));
  s.layers.push_back(layer("doorpanel.tga", "right door", BLEND_NONE,
                           {lk(0, 768, 384, -512, 768, 255, 255, 255, 255, 0, 2), lk(40, 1286, 384, -512, 768),
                            lk_hidden(41)}));
  // Corner brackets of the frame stay.
  const float c = 96;
  s.layers.push_back(layer("doorcorner.tga", "corner", BLEND_ALPHA, {lk(0, 4 + c / 2, 724 - c / 2, c, c)}));
  s.layers.push_back(layer("doorcorner.tga", "corner", BLEND_ALPHA, {lk(0, 1020 - c / 2, 724 - c / 2, -c, c)}));
  s.layers.push_back(layer("doorcorner.tga", "corner", BLEND_ALPHA, {lk(0, 4 + c / 2, 44 + c / 2, c, -c)}));
  s.layers.push_back(layer("doorcorner.tga", "corner", BLEND_ALPHA, {lk(0, 1020 - c / 2, 44 + c / 2, -c, -c)}));
  return s;
}

LSet set_part2a() {
  LSet s{"part2a", {}};
  s.layers.push_back(layer("hudring.tga", "ring top right", BLEND_ADD,
                           {add_key(0, 880, 610, 220, 220, 120, 230, 255, 0.9f, 0),
                            add_key(1000, 880, 610, 220, 220, 120, 230, 255, 0.9f, 360)}));
  s.layers.push_back(layer("hudring.tga", "ring bottom left", BLEND_ADD,
                           {add_key(0, 130, 150, 150, 150, 120, 230, 255, 0.7f, 0),
                            add_key(1000, 130, 150, 150, 150, 120, 230, 255, 0.7f, -540)}));
  std::vector<LKey> scan;
  for (int i = 0; i <= 10; ++i) scan.push_back(add_key(i * 100, 512, i % 2 ? 60.0f : 700.0f, W, 2, 120, 230, 255, 0.5f));
  s.layers.push_back(layer("white.tga", "scan line", BLEND_ADD, scan));
  return s;
}

LSet set_part2b() {
  LSet s{"part2b", {}};
  // Level meter bars that jump on every beat (32 beats over 0..1000).
  for (int k = 0; k < 8; ++k) {
    std::vector<LKey> keys;
    float x = 40 + 14 * k;
    for (int b = 0; b <= 32; ++b) {
      int t = static_cast<int>(std::lround(b * 31.25));
      float h = 20 + 70 * vary(b, k) * (k % 4 == 0 ? 1.0f : 0.7f);
      keys.push_back(add_key(t, x, 52 + h / 2, 10, h, 150, 200, 255, 0.8f));
      if (b < 32) keys.push_back(add_key(t + 14, x, 52 + 3, 10, 6, 150, 200, 255, 0.5f));
    }
    s.layers.push_back(layer("white.tga", "level bar", BLEND_ADD, keys));
  }
  s.layers.push_back(layer("hudring.tga", "ring", BLEND_ADD,
                           {add_key(0, 900, 620, 180, 180, 150, 190, 255, 0.8f, 0),
                            add_key(1000, 900, 620, 180, 180, 150, 190, 255, 0.8f, -720)}));
  return s;
}

LSet set_part2blur() {
  LSet s{"part2blur", {}};
  s.layers.push_back(layer("streakadd.tga", "hand-over streak", BLEND_ADD,
                           {lk_hidden(399), add_key(400, 512, 384, 200, 20, 180, 240, 255, 0),
                            add_key(495, 512, 384, 2400, 170, 180, 240, 255, 1, 0, 1),
                            add_key(570, 512, 384, 3000, 8, 180, 240, 255, 0), lk_hidden(571)}));
  s.layers.push_back(layer("white.tga", "hand-over flash", BLEND_ADD,
                           {lk_hidden(479), add_key(480, 512, 384, W, H, 200, 240, 255, 0),
                            add_key(500, 512, 384, W, H, 200, 240, 255, 0.8f, 0, 1),
                            add_key(545, 512, 384, W, H, 200, 240, 255, 0), lk_hidden(546)}));
  return s;
}

LSet set_grid() {
  LSet s{"grid", {}};
  s.layers.push_back(layer("grid.tga", "grid floor", BLEND_NONE, {lk(0, 512, 384, 1100, 825), lk(1000, 512, 384, 1300, 975)}));
  return s;
}

LSet set_day() {
  LSet s{"day", {}};
  s.layers.push_back(backdrop("sky_day.tga", "sky"));
  // The sun, slowly sinking over the six bars (the set runs 0..1000).
  s.layers.push_back(layer("envflare.tga", "sun", BLEND_ADD,
                           {add_key(0, 790, 600, 460, 460, 255, 250, 230, 0.8f),
                            add_key(1000, 820, 520, 420, 420, 255, 220, 170, 0.6f)}));
  return s;
}

LSet set_part4grid() {
  LSet s{"part4grid", {}};
  s.layers.push_back(backdrop("part4grid.tga", "dark grid"));
  return s;
}

LSet set_part4() {
  LSet s{"part4", {}};
  std::vector<LKey> scan;
  for (int i = 0; i < 10; ++i) {
    scan.push_back(add_key(i * 100, 512, 722, W, 3, 80, 160, 255, 0.7f));
    scan.push_back(add_key(i * 100 + 99, 512, 46, W, 3, 80, 160, 255, 0.2f));
  }
  scan.push_back(add_key(1000, 512, 46, W, 3, 80, 160, 255, 0.2f));
  s.layers.push_back(layer("white.tga", "scan line", BLEND_ADD, scan));
  // Under the competitions (lower left): the lines read over the glowing edges.
  s.layers.push_back(layer("textshade.tga", "shade behind the text", BLEND_ALPHA, {lk(0, 270, 223, 540, 440)}));
  s.layers.push_back(layer("radar.tga", "radar", BLEND_ADD,
                           {add_key(0, 920, 640, 150, 150, 120, 190, 255, 0.9f, 0),
                            add_key(1000, 920, 640, 150, 150, 120, 190, 255, 0.9f, -3600)}));
  return s;
}

LSet set_flash() {
  LSet s{"flash", {}};
  // Short: the routines run it at e / 10 up to e / 80, so it lasts 40 to
  // 300 ms; before 0 (the burst runs it backwards) it is not drawn.
  s.layers.push_back(layer("white.tga", "flash", BLEND_ADD,
                           {lk_hidden(-1), add_key(0, 512, 384, W, H, 255, 255, 255, 1, 0, 1),
                            add_key(8, 512, 384, W, H, 255, 255, 255, 0), lk_hidden(9)}));
  return s;
}

LSet set_part3space() {
  LSet s{"part3space", {}};
  s.layers.push_back(backdrop("space.tga", "deep space"));
  s.layers.push_back(layer("planet.tga", "planet", BLEND_ALPHA, {lk(0, 830, 170, 560, 560), lk(1000, 760, 260, 660, 660)}));
  return s;
}

LSet set_part3space2() {
  LSet s{"part3space2", {}};
  s.layers.push_back(backdrop("smokesky.tga", "smoke sky"));
  s.layers.push_back(layer("envflare.tga", "fire glow", BLEND_ADD,
                           {add_key(0, 512, 150, 1000, 420, 255, 90, 30, 0.3f),
                            add_key(300, 512, 150, 1000, 440, 255, 90, 30, 0.6f),
                            add_key(1000, 512, 160, 1000, 480, 255, 90, 30, 0.8f)}));
  return s;
}

LSet set_part6pre() {
  LSet s{"part6pre", {}};
  s.layers.push_back(layer("part6bg.tga", "green depth", BLEND_NONE, {lk(0, 512, 384, W, H), lk(1000, 512, 384, 1120, 840)}));
  return s;
}

LSet set_part6post() {
  LSet s{"part6post", {}};
  // A shade behind the typed lines (left side, where they run), so the
  // text reads over the bright posters.
  s.layers.push_back(layer("textshade.tga", "shade behind the text", BLEND_ALPHA, {lk(0, 280, 450, 560, 600, 255, 255, 255, 0),
                                                                        lk(30, 280, 450, 560, 600)}));
  s.layers.push_back(layer("beam.tga", "beam", BLEND_ADD,
                           {add_key(0, 120, 384, 180, 900, 120, 255, 140, 0.35f, -12),
                            add_key(500, 900, 384, 180, 900, 120, 255, 140, 0.35f, 12),
                            add_key(1000, 120, 384, 180, 900, 120, 255, 140, 0.35f, -12)}));
  s.layers.push_back(layer("beam.tga", "beam", BLEND_ADD,
                           {add_key(0, 900, 384, 140, 900, 200, 255, 120, 0.25f, 10),
                            add_key(500, 160, 384, 140, 900, 200, 255, 120, 0.25f, -10),
                            add_key(1000, 900, 384, 140, 900, 200, 255, 120, 0.25f, 10)}));
  return s;
}

LSet set_part5() {
  LSet s{"part5", {}};
  s.layers.push_back(layer("heat.tga", "heat at the floor", BLEND_ADD,
                           {add_key(0, 512, 110, W, 150, 255, 120, 40, 0.5f),
                            add_key(500, 512, 115, W, 170, 255, 120, 40, 0.8f),
                            add_key(1000, 512, 110, W, 150, 255, 120, 40, 0.5f)}));
  // Under the typed lists, mirrored: dark on the right, its hard edge past
  // the picture's; the fading edges lie about the lines (x 517 onwards, y 300
  // to 720), so the bright girders behind the first lines are shaded too.
  s.layers.push_back(layer("textshade.tga", "shade behind the text", BLEND_ALPHA, {lk(0, 657, 510, -745, 480)}));
  // Embers rising, each on its own cycle.
  for (int e = 0; e < 7; ++e) {
    std::vector<LKey> keys;
    int period = 140 + 23 * e;
    float x0 = 80 + 130 * e;
    for (int t = 0, n = 0; t <= 1000; t += period, ++n) {
      float x = x0 + 60 * (vary(e, n) - 0.5f);
      keys.push_back(add_key(t, x, 40, 14, 14, 255, 150, 60, 1));
      keys.push_back(add_key(std::min(1000, t + period - 1), x + 80 * (vary(n, e) - 0.5f), 740, 6, 6, 255, 150, 60, 0));
    }
    s.layers.push_back(layer("glow.tga", "ember", BLEND_ADD, keys));
  }
  return s;
}

LSet set_flashout() {
  LSet s{"flashout", {}};
  // The crash runs 400..1000: the impact on its first frames, the fade to
  // black in its last 1.5 s.
  s.layers.push_back(layer("white.tga", "impact", BLEND_ADD,
                           {lk_hidden(399), add_key(400, 512, 384, W, H, 255, 200, 150, 0.9f, 0, 1),
                            add_key(406, 512, 384, W, H, 255, 200, 150, 0), lk_hidden(407)}));
  s.layers.push_back(layer("white.tga", "fade to black", BLEND_ALPHA,
                           {lk_hidden(989), lk(990, 512, 384, W, H, 0, 0, 0, 0), lk(1000, 512, 384, W, H, 0, 0, 0, 255)}));
  return s;
}

LSet set_night() {
  LSet s{"night", {}};
  s.layers.push_back(layer("sky_night.tga", "night sky", BLEND_NONE, {lk(0, 512, 384, 1100, 825), lk(1000, 512, 384, 1180, 885)}));
  return s;
}

LSet set_panel(const std::string& name, const std::string& image, bool from_left) {
  LSet s{name, {}};
  float in = from_left ? 300.0f : 724.0f, out = from_left ? -300.0f : 1324.0f;
  s.layers.push_back(layer(image, "information panel", BLEND_ALPHA,
                           {lk(0, out, 430, 560, 280, 255, 255, 255, 0), lk(90, in, 430, 560, 280, 255, 255, 255, 255, 0, 1),
                            lk(880, in, 430, 560, 280, 255, 255, 255, 255, 0, 2), lk(1000, out, 430, 560, 280, 255, 255, 255, 0),
                            lk_hidden(1001)}));
  return s;
}

// The closing logo. Ids 15 and 14 draw it at e / param1 / 10 and / 20 plus
// param4; the timeline starts id 14 at 200 and runs it 12.7 a bar. The logo
// arrives at 200 (bar 140), the picture fades to black over bar 142.
LSet set_endpart() {
  LSet s{"endpart", {}};
  s.layers.push_back(layer("envflare.tga", "glow", BLEND_ADD,
                           {lk_hidden(199), add_key(200, 512, 400, 400, 200, 255, 200, 255, 0),
                            add_key(230, 512, 400, 1100, 480, 255, 200, 255, 0.6f, 0, 1),
                            add_key(300, 512, 400, 1000, 440, 255, 200, 255, 0.4f)}));
  s.layers.push_back(layer("sunring.tga", "burst ring", BLEND_ADD,
                           {lk_hidden(199), add_key(200, 512, 400, 80, 80, 255, 230, 200, 1, 0, 1),
                            add_key(245, 512, 400, 1000, 1000, 255, 230, 200, 0, 90), lk_hidden(246)}));
  // A soft dark pool under the logo: it arrives over the lit stage wall and
  // the big screen, which are as bright as its letters.
  s.layers.push_back(layer("logoshade.tga", "shade behind the logo", BLEND_ALPHA,
                           {lk_hidden(199), lk(200, 512, 400, 800, 320, 255, 255, 255, 140),
                            lk(214, 512, 400, 1050, 440, 255, 255, 255, 255, 0, 1), lk(300, 512, 400, 1100, 460)}));
  s.layers.push_back(layer("endlogo.tga", "logo", BLEND_ALPHA,
                           {lk_hidden(199), lk(200, 512, 400, 500, 166, 255, 255, 255, 0),
                            lk(232, 512, 400, 840, 280, 255, 255, 255, 255, 0, 1), lk(300, 512, 400, 900, 300)}));
  s.layers.push_back(layer("white.tga", "fade out", BLEND_ALPHA,
                           {lk_hidden(224), lk(225, 512, 384, W, H, 0, 0, 0, 0), lk(238, 512, 384, W, H, 0, 0, 0, 255)}));
  return s;
}

LSet set_creds() {
  LSet s{"creds", {}};
  s.layers.push_back(layer("credpanel.tga", "panel behind the credits", BLEND_ALPHA,
                           {lk(0, -320, 168, 640, 160, 255, 255, 255, 0), lk(40, 320, 168, 640, 160, 255, 255, 255, 255, 0, 1),
                            lk(1000, 320, 168, 640, 160)}));
  return s;
}

} // namespace

std::vector<LSet> lay_all_sets() {
  return {set_loading(),      set_frame(),        set_part1(),     set_streaks("viz_blur", false),
          set_streaks("fug_blur", true), set_white(), set_part3space(), set_twirl(),
          set_part3dooronly(), set_part2a(),       set_part2b(),    set_part2blur(),
          set_grid(),         set_day(),          set_part4grid(), set_part4(),
          set_flash(),        set_part3space2(),  set_part6post(), set_part6pre(),
          set_part5(),        set_flashout(),     set_night(),     set_panel("a01", "panel_a01.tga", true),
          set_panel("a03", "panel_a03.tga", false), set_endpart(), set_creds()};
}

std::vector<std::string> lay_images(const std::vector<LSet>& sets) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& s : sets)
    for (const auto& l : s.layers)
      if (l.image != "RT" && l.image != "GLOW" && seen.insert(l.image).second) out.push_back(l.image);
  return out;
}

bool lay_write(const LSet& set, const std::string& dir, std::string& error) {
  std::vector<ife_layer> layers(set.layers.size());
  std::vector<std::vector<ife_keys>> keys(set.layers.size());
  for (size_t i = 0; i < set.layers.size(); ++i) {
    const LLayer& src = set.layers[i];
    ife_layer& l = layers[i];
    l = ife_layer{};
    auto copy = [](char* dst, const std::string& s) {
      size_t n = std::min<size_t>(s.size(), 255);
      s.copy(dst, n);
      dst[n] = 0;
    };
    copy(l.image, src.image);
    copy(l.aux1, src.note);
    copy(l.aux2, "-");
    l.blend = static_cast<uint8_t>(src.blend);
    for (const LKey& k : src.keys)
      keys[i].push_back(ife_keys{k.time, k.x, k.y, static_cast<uint8_t>(k.ease), k.angle, k.w, k.h, k.r, k.g, k.b, k.a});
    l.keyCount = static_cast<int32_t>(keys[i].size());
    l.keys = keys[i].data();
  }
  ife_interface iface{static_cast<int32_t>(layers.size()), 0, layers.data()};
  std::string path = dir + "/" + set.name + ".ife";
  return ife_write(path.c_str(), iface, &error);
}
