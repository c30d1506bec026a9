// The 27 layer sets. Costs matter on a software renderer: a full-screen
// blended quad costs about 3 ms, so overlays cover only where they draw and
// every layer that has done its job shrinks to zero size (nothing to fill).
// Additive layers (BLEND_ADD) ignore alpha: they fade by their colour.
#include "layers.h"

#include "interface/interface.h"
#include "music/arrangement.h"
#include "parts/text.h"
#include "pixfont.h"
#include "timeline_gen.h"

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
// Where the burst (id 9) stands in its held view, in layer units.
constexpr float BURST_X = 670, BURST_Y = 430;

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

// Where the beats of a part fall in a set's layer time: beat b (counted from
// the part's first bar line) at t0 + b * per_beat, for `count` beats. The
// timeline gives each part its scale (layer time = e / param1).
struct Beats {
  double t0 = 0, per_beat = 0;
  int count = 0;
  int phrase_bars = 4; // a phrase line every so many bars
};

// The beats of the n-th timeline entry of a part id, in the layer time its
// routine draws its sets at (e / param1), over the bars the entry lasts.
Beats entry_beats(int part, int nth = 0) {
  std::vector<TlEntry> tl = tl_entries();
  for (size_t i = 0; i < tl.size(); ++i) {
    if (tl[i].part != part || nth-- > 0) continue;
    const TlEntry& e = tl[i];
    int end = i + 1 < tl.size() ? tl[i + 1].start() : mus_bar_to_sync(static_cast<int>(mus_sections.back().first_bar +
                                                                                       mus_sections.back().bar_count));
    Beats g;
    g.t0 = (e.start() - e.origin) / e.param[0];
    g.per_beat = MUS_SYNC_PER_BEAT / e.param[0];
    g.count = (end - e.start()) / MUS_SYNC_PER_BEAT;
    return g;
  }
  return {};
}

// The scale a part's routine draws its sets at (layer time = e / param1).
double entry_scale(int part) {
  for (const TlEntry& e : tl_entries())
    if (e.part == part) return e.param[0];
  return 1;
}

// How hard beat b lands: the first beat of a phrase, of a bar, the others.
float accent(const Beats& g, int b, float beat, float bar, float phrase) {
  if (b % (4 * g.phrase_bars) == 0) return phrase;
  return b % 4 == 0 ? bar : beat;
}

// The knots of the pulse on beat b in layer time: it peaks on the whole
// layer unit nearest the beat (rising over the unit before), holds to `hold`
// of the beat and dies away by `decay`. Keys are whole numbers, so at coarse
// scales the knots spread.
struct Knots {
  int rise, peak, held, gone;
};
Knots knots(const Beats& g, int b, float hold, float decay) {
  double tb = g.t0 + b * g.per_beat;
  Knots k;
  k.peak = static_cast<int>(std::lround(tb));
  k.rise = k.peak - 1;
  k.held = std::max(k.peak + 1, static_cast<int>(std::lround(tb + hold * g.per_beat)));
  k.gone = std::max(k.held + 1, static_cast<int>(std::lround(tb + decay * g.per_beat)));
  return k;
}

// A pulse on beats for a layer that shows only then: `at(t, k, b)` is its key
// at time t with the pulse at strength k (0: at rest) on beat b, `strength(b)`
// how hard beat b lands (0: not at all). Between pulses the layer shrinks to
// nothing, so it costs nothing while unseen.
template <class At, class Strength>
std::vector<LKey> beat_pulse(const Beats& g, At at, Strength strength, float hold = 0.1f, float decay = 0.4f) {
  std::vector<LKey> keys;
  auto put = [&](LKey k) {
    if (keys.empty() || k.time > keys.back().time) keys.push_back(k);
  };
  put(lk_hidden(static_cast<int>(std::floor(g.t0)) - 2));
  for (int b = 0; b < g.count; ++b) {
    float s = strength(b);
    if (s <= 0) continue;
    Knots k = knots(g, b, hold, decay);
    if (k.rise - 1 <= keys.back().time) continue; // too close to the last pulse at this scale
    put(lk_hidden(k.rise - 1));
    put(at(k.rise, 0, b));
    put(at(k.peak, s, b));
    put(at(k.held, s * 0.85f, b));
    put(at(k.gone, 0, b));
    put(lk_hidden(k.gone + 1));
  }
  return keys;
}

// The strength of such a pulse at layer time t, as its keys draw it, for
// layers that stay on screen and only brighten or grow on the beat.
template <class Strength>
float pulse_at(const Beats& g, Strength strength, double t, float hold = 0.1f, float decay = 0.4f) {
  int b = static_cast<int>(std::floor((t - g.t0) / g.per_beat + 1e-9));
  for (int c : {b + 1, b}) { // the next beat's rise may start before it
    if (c < 0 || c >= g.count) continue;
    float s = strength(c);
    if (s <= 0) continue;
    Knots k = knots(g, c, hold, decay);
    if (t < k.rise || t >= k.gone) continue;
    if (t < k.peak) return s * static_cast<float>(t - k.rise);
    if (t < k.held) return s * (1 - 0.15f * static_cast<float>(t - k.peak) / (k.held - k.peak));
    return s * 0.85f * static_cast<float>(k.gone - t) / (k.gone - k.held);
  }
  return 0;
}

// Layer times at which a layer that follows pulse_at needs keys: every
// pulse's knots between from and to, and those two.
template <class Strength>
std::vector<int> pulse_times(const Beats& g, Strength strength, int from, int to, float hold = 0.1f,
                             float decay = 0.4f) {
  std::set<int> t = {from, to};
  for (int b = 0; b < g.count; ++b) {
    if (strength(b) <= 0) continue;
    Knots k = knots(g, b, hold, decay);
    for (int x : {k.rise, k.peak, k.held, k.gone})
      if (x > from && x < to) t.insert(x);
  }
  return {t.begin(), t.end()};
}

template <class Fn>
std::vector<LKey> sampled(const std::vector<int>& times, Fn fn) {
  std::vector<LKey> keys;
  for (int t : times) keys.push_back(fn(t));
  return keys;
}

// A soft light that swells on the beat: the glow image added at (x, y),
// growing from w0 x h0 at rest to w1 x h1 at full strength.
template <class Strength>
LLayer beat_glow(const std::string& note, const Beats& g, Strength strength, float x, float y, float w0, float h0,
                 float w1, float h1, float r, float gr, float b, float gain, float hold = 0.1f, float decay = 0.4f) {
  auto at = [=](int t, float k, int) {
    return add_key(t, x, y, w0 + (w1 - w0) * k, h0 + (h1 - h0) * k, r, gr, b, k * gain);
  };
  return layer("glow.tga", note, BLEND_ADD, beat_pulse(g, at, strength, hold, decay));
}

// The frame's two lines light up on the beat: a flat glow rising from each
// (the frame's bars, drawn last, cover the half beyond the line).
template <class Strength>
void beat_frame_lines(LSet& s, const Beats& g, Strength strength, float r, float gr, float b, float gain) {
  for (float y : {40.0f, 728.0f})
    s.layers.push_back(beat_glow("frame line on the beat", g, strength, 512, y, 1100, 40, 1400, 110, r, gr, b, gain));
}

// A typed block of lines as its routine writes it: line j (from 0) types
// over e = d * (k0 + j) .. d * (k0 + j + 1), where the routine draws this
// set at e / scale; lines at x and ys (normalised device units, the top of
// each glyph image; an empty line leaves its row blank).
struct TypedBlock {
  const char* const* lines;
  std::vector<float> ys;
  float x;
  double d, k0, scale;
};

// The panel under a typed block: a dark band behind each line that opens
// with its first letter and runs out with the typing, the bands of
// neighbouring lines meeting edge to edge (one panel, no double shading). A
// line's slot is the 0.07 of the line pitch from just above its cap line to
// below its shade. Drawn last in the set, so nothing the set adds lands
// between the panel and the text.
void text_panel(LSet& s, const TypedBlock& b, float r, float g, float bl, float a) {
  const float pad = 8; // layer units round the line's ink, left and right
  for (size_t j = 0; j < b.ys.size(); ++j) {
    if (!b.lines[j] || !*b.lines[j]) continue;
    int t0 = static_cast<int>(std::floor(b.d * (b.k0 + j) / b.scale));
    int t1 = std::max(t0 + 1, static_cast<int>(std::ceil(b.d * (b.k0 + j + 1) / b.scale)));
    float left = (b.x + 1) * W / 2 - pad;
    float full = static_cast<float>(pf_line_ndc(b.lines[j])) * W / 2 + 2 * pad;
    float top = (b.ys[j] + 0.008f + 1) * H / 2, slot = 0.07f * H / 2;
    float y = top - slot / 2;
    s.layers.push_back(layer("white.tga", "panel behind the typed line", BLEND_ALPHA,
                             {lk_hidden(t0 - 1), lk(t0, left + pad, y, 2 * pad, slot, r, g, bl, a),
                              lk(t1, left + full / 2, y, full, slot, r, g, bl, a)}));
  }
}

// Rows of a block: n lines from y0 down by the line pitch, a blank row after
// `gap_after` lines (0: none).
std::vector<float> rows(int n, float y0, int gap_after = 0) {
  std::vector<float> ys;
  for (int i = 0, row = 0; i < n; ++i, ++row) {
    if (gap_after && i == gap_after) ++row;
    ys.push_back(y0 - 0.07f * row);
  }
  return ys;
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
  if (vertical) {
    // The close-up after the glide (bar 6, run at e / 4: 1000 a bar) keeps
    // the title where the glide left it, for another bar.
    s.layers.push_back(layer("title.tga", "the title, held", BLEND_ALPHA,
                             {lk(0, 512, 150, 790, 197), lk(800, 512, 150, 800, 200),
                              lk(1000, 512, 150, 820, 205, 255, 255, 255, 0), lk_hidden(1001)}));
  }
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
  // The glide runs 0..1000 over bars 3 to 6: "korvax presents" for its
  // first bar, then the title, which the close-up after it (fug_blur)
  // keeps standing for another bar: 5 s in all.
  s.layers.push_back(layer("presents.tga", "korvax presents", BLEND_ALPHA,
                           {lk(0, 512, 610, 512, 64, 255, 255, 255, 0), lk(50, 512, 610, 512, 64),
                            lk(270, 512, 610, 528, 66), lk(330, 512, 610, 560, 70, 255, 255, 255, 0), lk_hidden(331)}));
  s.layers.push_back(layer("title.tga", "the title", BLEND_ALPHA,
                           {lk_hidden(309), lk(310, 512, 150, 700, 175, 255, 255, 255, 0),
                            lk(400, 512, 150, 768, 192, 255, 255, 255, 255, 0, 1), lk(1000, 512, 150, 790, 197)}));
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
  // The drop: a warm light swells ahead of the craft on every kick, harder
  // on bar lines, and the frame's lines light up with it.
  const Beats g = entry_beats(3);
  auto strength = [g](int b) { return accent(g, b, 0.7f, 0.85f, 1.0f); };
  s.layers.push_back(beat_glow("kick light", g, strength, 640, 330, 650, 500, 1300, 960, 255, 170, 100, 1.1f));
  beat_frame_lines(s, g, strength, 255, 170, 90, 1.0f);
  text_panel(s, {text_trench, rows(20, 0.73f, 11), -0.98f, 3800, 4, entry_scale(3)}, 4, 8, 22, 220);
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
  // Kick and bass: a cold light swells on the platform on every beat and
  // the frame's lines answer.
  const Beats g = entry_beats(5);
  auto strength = [g](int b) { return accent(g, b, 0.4f, 0.7f, 1.0f); };
  s.layers.push_back(beat_glow("kick light", g, strength, 512, 360, 600, 450, 1000, 750, 120, 220, 255, 0.45f));
  beat_frame_lines(s, g, strength, 120, 220, 255, 0.7f);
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
  // The full groove: the light swells on every kick; bar 23 (the entry's
  // eighth) drops kick and bass, so does the light.
  const Beats g = entry_beats(6);
  auto strength = [g](int b) { return b / 4 == 7 ? 0.0f : accent(g, b, 0.45f, 0.75f, 1.0f); };
  s.layers.push_back(beat_glow("kick light", g, strength, 512, 400, 650, 480, 1100, 820, 150, 200, 255, 0.45f));
  beat_frame_lines(s, g, strength, 150, 200, 255, 0.7f);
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
  const Beats g = entry_beats(7);
  beat_frame_lines(s, g, [g](int b) { return accent(g, b, 0.4f, 0.7f, 1.0f); }, 180, 240, 255, 0.7f);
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
  // Half-time drums: the sky swells behind the hall on the kick and the
  // snare (beats one and three). Each of the three entries runs the same
  // stretch of this set.
  const Beats g = entry_beats(12);
  auto strength = [g](int b) { return b % 2 ? 0.0f : accent(g, b, 0.6f, 0.85f, 1.0f); };
  s.layers.push_back(beat_glow("sky on the beat", g, strength, 800, 560, 700, 500, 1300, 900, 255, 235, 190, 0.5f,
                               0.1f, 0.6f));
  // The routine types its line at the top left after the hall, and draws
  // this set before it: the sky darkens towards that corner (an evening
  // blue, where the hall leaves the sky open) so the white line reads.
  s.layers.push_back(layer("textshade.tga", "dusk behind the line", BLEND_ALPHA, {lk(0, 300, 672, 640, 150, 255, 255, 255, 235)}));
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
  // The sparse beat from bar 68 on (the entry's beat 48): a blue light
  // swells over the city on each kick, harder on bar lines.
  const Beats g = entry_beats(8);
  auto strength = [g](int b) { return b < 48 ? 0.0f : accent(g, b, 0.4f, 0.75f, 1.0f); };
  s.layers.push_back(beat_glow("kick light", g, strength, 640, 430, 700, 500, 1150, 850, 90, 150, 255, 0.55f));
  beat_frame_lines(s, g, strength, 90, 150, 255, 0.7f);
  s.layers.push_back(layer("radar.tga", "radar", BLEND_ADD,
                           {add_key(0, 920, 640, 150, 150, 120, 190, 255, 0.9f, 0),
                            add_key(1000, 920, 640, 150, 150, 120, 190, 255, 0.9f, -3600)}));
  // Under the competitions (lower left): the lines read over the glowing
  // edges. The burst (id 9) draws this set at 1000, every band full.
  text_panel(s, {text_wire, rows(11, -0.04f), -0.98f, 7000, 1, entry_scale(8)}, 2, 6, 20, 220);
  return s;
}

LSet set_flash() {
  LSet s{"flash", {}};
  // Short: the routines run it at e / 10 up to e / 80, so it lasts 40 to
  // 300 ms; before 0 it is not drawn.
  s.layers.push_back(layer("white.tga", "flash", BLEND_ADD,
                           {lk_hidden(-1), add_key(0, 512, 384, W, H, 255, 255, 255, 1, 0, 1),
                            add_key(8, 512, 384, W, H, 255, 255, 255, 0), lk_hidden(9)}));
  // The burst (id 9) draws this set on a stretch of its own, after its
  // typed list: every layer below is hidden at its first key and lights
  // only right of the list (x > 260), around the burst. On every kick a
  // cold light swells from the burst, gold and wider on bar lines; a ring
  // runs out from it on each bar line; the lower frame line answers right
  // of the list. On its first bar line the burst lands with a flare; over
  // its last beat the light gathers into the posters' bar line.
  const Beats g = entry_beats(9);
  const float bx = BURST_X, by = BURST_Y;
  auto strength = [g](int b) { return accent(g, b, 0.55f, 0.8f, 1.0f); };
  s.layers.push_back(beat_glow("burst kick light", g, strength, bx, by, 420, 380, 900, 820, 150, 200, 255, 0.75f));
  auto on_bars = [g](int b) { return b % 4 == 0 ? accent(g, b, 0, 0.8f, 1.0f) : 0.0f; };
  s.layers.push_back(beat_glow("burst bar light", g, on_bars, bx, by, 500, 450, 1000, 900, 255, 210, 120, 0.6f,
                               0.15f, 0.6f));
  s.layers.push_back(layer("sunring.tga", "ring on the bar line", BLEND_ADD,
                           beat_pulse(g, [g, bx, by](int t, float k, int b) {
                             float u = static_cast<float>((t - (g.t0 + b * g.per_beat)) / g.per_beat);
                             float size = 200 + 900 * std::max(u, 0.0f);
                             return add_key(t, bx, by, size, size, 255, 220, 150, k, 30 * u);
                           }, on_bars, 0.15f, 0.9f)));
  s.layers.push_back(beat_glow("frame line on the beat", g, strength, 660, 40, 720, 40, 760, 110, 150, 200, 255, 0.8f));
  s.layers.push_back(beat_glow("frame line on the beat", g, strength, 512, 728, 1100, 40, 1400, 110, 150, 200, 255,
                               0.8f));
  // The landing flare and the gathering light at the end.
  const int t0 = static_cast<int>(std::lround(g.t0)), t1 = static_cast<int>(std::lround(g.t0 + g.count * g.per_beat));
  const int beat = static_cast<int>(std::lround(g.per_beat));
  s.layers.push_back(layer("envflare.tga", "the burst lands", BLEND_ADD,
                           {lk_hidden(t0 - 1), add_key(t0, bx, by, 1100, 700, 255, 230, 200, 1, 0, 1),
                            add_key(t0 + beat, bx, by, 700, 500, 255, 230, 200, 0), lk_hidden(t0 + beat + 1)}));
  s.layers.push_back(layer("glow.tga", "light gathers into the posters", BLEND_ADD,
                           {lk_hidden(t1 - beat - 1), add_key(t1 - beat, bx, by, 500, 400, 200, 255, 200, 0, 0, 2),
                            add_key(t1, bx - 60, by, 1300, 1000, 200, 255, 200, 0.9f), lk_hidden(t1 + 1)}));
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
  // Dusk, in the crash scene's fog colour at the horizon; the fires' glow
  // stays low and small, under the wreck.
  s.layers.push_back(backdrop("smokesky.tga", "dusk sky"));
  s.layers.push_back(layer("glow.tga", "fire glow", BLEND_ADD,
                           {add_key(0, 512, 300, 900, 260, 255, 120, 60, 0.15f),
                            add_key(300, 512, 300, 900, 280, 255, 120, 60, 0.3f),
                            add_key(1000, 512, 310, 900, 300, 255, 120, 60, 0.35f)}));
  return s;
}

// The posters' drop has an accent of its own: the green depth behind the
// sphere punches in on every kick (it jumps closer and brighter and eases
// back within half a beat), harder on bar lines, while it drifts closer
// over the part.
LSet set_part6pre() {
  LSet s{"part6pre", {}};
  const Beats g = entry_beats(10);
  auto strength = [g](int b) { return accent(g, b, 0.55f, 0.8f, 1.0f); };
  s.layers.push_back(layer("part6bg.tga", "green depth", BLEND_NONE,
                           sampled(pulse_times(g, strength, 0, 1000), [&](int t) {
                             float k = pulse_at(g, strength, t), drift = 1 + 0.094f * t / 1000;
                             float size = drift * (1 + 0.08f * k), c = 200 + 55 * k;
                             return lk(t, 512, 384, W * size, H * size, c, c, c);
                           })));
  return s;
}

// Over the posters on every kick: a small green light at the cube block
// (local, where a whole-frame swell read as strobing) and the beams flare,
// harder on bar lines; a ring runs out from the block on each bar line and
// the frame's lines light up. All under the text's shade.
LSet set_part6post() {
  LSet s{"part6post", {}};
  const Beats g = entry_beats(10);
  auto strength = [g](int b) { return accent(g, b, 0.65f, 0.85f, 1.0f); };
  auto on_bars = [g](int b) { return b % 4 == 0 ? accent(g, b, 0, 0.75f, 1.0f) : 0.0f; };
  s.layers.push_back(beat_glow("kick light", g, strength, 600, 400, 420, 360, 760, 640, 140, 255, 170, 0.6f));
  s.layers.push_back(layer("sunring.tga", "ring on the bar line", BLEND_ADD,
                           beat_pulse(g, [g](int t, float k, int b) {
                             float u = static_cast<float>((t - (g.t0 + b * g.per_beat)) / g.per_beat);
                             float size = 260 + 1500 * std::max(u, 0.0f);
                             return add_key(t, 600, 400, size, size, 150, 255, 170, k, 40 * u);
                           }, on_bars, 0.15f, 0.9f)));
  // Two beams sweep across and back over the part; they flare on the kicks.
  std::vector<int> times = pulse_times(g, strength, 0, 1000);
  times.insert(std::upper_bound(times.begin(), times.end(), 499), 500);
  times.erase(std::unique(times.begin(), times.end()), times.end());
  auto sweep = [](int t, float a, float b) { return t <= 500 ? a + (b - a) * t / 500.0f : b + (a - b) * (t - 500) / 500.0f; };
  s.layers.push_back(layer("beam.tga", "beam", BLEND_ADD, sampled(times, [&](int t) {
    float k = 0.35f + 0.45f * pulse_at(g, strength, t);
    return add_key(t, sweep(t, 120, 900), 384, 180, 900, 120, 255, 140, k, sweep(t, -12, 12));
  })));
  s.layers.push_back(layer("beam.tga", "beam", BLEND_ADD, sampled(times, [&](int t) {
    float k = 0.25f + 0.4f * pulse_at(g, strength, t);
    return add_key(t, sweep(t, 900, 160), 384, 140, 900, 200, 255, 120, k, sweep(t, 10, -10));
  })));
  beat_frame_lines(s, g, strength, 140, 255, 170, 1.0f);
  // A shade behind the typed lines (left side, where they run) and the
  // panel under them, after every light of the set: the beams crossed the
  // lines over the shade.
  s.layers.push_back(layer("textshade.tga", "shade behind the text", BLEND_ALPHA, {lk(0, 280, 450, 560, 600, 255, 255, 255, 0),
                                                                        lk(30, 280, 450, 560, 600)}));
  text_panel(s, {text_posters, rows(18, 0.80f), -0.98f, 4000, 1, entry_scale(10)}, 0, 14, 8, 215);
  return s;
}

LSet set_part5() {
  LSet s{"part5", {}};
  // The groove: the heat at the floor and a light at the wheel flare on
  // every kick, harder on bar lines, softer as the groove thins out in its
  // last two bars.
  const Beats g = entry_beats(16);
  auto strength = [g](int b) { return accent(g, b, 0.45f, 0.75f, 1.0f) * (b >= g.count - 8 ? 0.5f : 1.0f); };
  std::vector<int> times = pulse_times(g, strength, 0, 1000);
  times.insert(std::upper_bound(times.begin(), times.end(), 499), 500);
  times.erase(std::unique(times.begin(), times.end()), times.end());
  s.layers.push_back(layer("heat.tga", "heat at the floor", BLEND_ADD, sampled(times, [&](int t) {
    float swell = 1 - std::fabs(t - 500) / 500.0f, k = pulse_at(g, strength, t);
    return add_key(t, 512, 110 + 5 * swell, W, 150 + 20 * swell + 60 * k, 255, 120, 40, 0.5f + 0.3f * swell + 0.5f * k);
  })));
  s.layers.push_back(beat_glow("kick light", g, strength, 300, 330, 500, 450, 900, 800, 255, 150, 60, 0.5f));
  beat_frame_lines(s, g, strength, 255, 150, 70, 0.7f);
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
  // Under the typed lists, mirrored: dark on the right, its hard edge past
  // the picture's; the fading edges lie about the lines (x 517 onwards, y 300
  // to 720), so the bright girders behind the first lines are shaded too.
  // Then the panel: both after the embers, which rose across the lines.
  s.layers.push_back(layer("textshade.tga", "shade behind the text", BLEND_ALPHA, {lk(0, 657, 510, -745, 480)}));
  text_panel(s, {text_sparks, rows(13, 0.77f, 7), 0.01f, 5500, 1, entry_scale(16)}, 18, 8, 4, 215);
  return s;
}

LSet set_flashout() {
  LSet s{"flashout", {}};
  // The crash runs 400..1000: the impact on its first frames, the fade to
  // black in its last 1.5 s.
  s.layers.push_back(layer("white.tga", "impact", BLEND_ADD,
                           {lk_hidden(399), add_key(400, 512, 384, W, H, 255, 200, 150, 0.9f, 0, 1),
                            add_key(406, 512, 384, W, H, 255, 200, 150, 0), lk_hidden(407)}));
  // The filtered drums under the wreck's fall (the first entry, bars 48 to
  // 52): a fire-red light swells on each kick, harder on bar lines. The
  // second entry runs this set too slowly (3 units a beat) to key beats.
  const Beats g = entry_beats(11, 0);
  auto strength = [g](int b) { return b == 0 ? 0.0f : accent(g, b, 0.35f, 0.6f, 0.8f); };
  s.layers.push_back(beat_glow("kick light", g, strength, 560, 300, 600, 450, 1000, 760, 255, 110, 50, 0.55f));
  beat_frame_lines(s, g, strength, 255, 120, 60, 0.6f);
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
  // It grows into place and fades in where it stands (sliding in from
  // beyond the picture's edge showed it cut off by the edge), drifting a
  // little towards the middle.
  float in = from_left ? 300.0f : 724.0f, from = in + (from_left ? -16.0f : 16.0f);
  s.layers.push_back(layer(image, "information panel", BLEND_ALPHA,
                           {lk(0, from, 430, 470, 235, 255, 255, 255, 0), lk(90, in, 430, 560, 280, 255, 255, 255, 255, 0, 1),
                            lk(880, in, 430, 560, 280, 255, 255, 255, 255, 0, 2), lk(1000, in, 430, 600, 300, 255, 255, 255, 0),
                            lk_hidden(1001)}));
  return s;
}

// The closing logo. Ids 15 and 14 draw it at e / param1 / 10 and / 20 plus
// param4; the timeline starts id 14 at 200 and runs it 12.7 a bar (a unit is
// 0.145 s). The logo arrives with a burst at 200 (bar 140, 258.5 s) and
// stands whole from 203 (258.9 s); the picture fades to black from 239
// (264.1 s) to the end of the music at 245: 5.2 s readable.
LSet set_endpart() {
  LSet s{"endpart", {}};
  s.layers.push_back(layer("envflare.tga", "glow", BLEND_ADD,
                           {lk_hidden(199), add_key(200, 512, 400, 400, 200, 255, 200, 255, 0),
                            add_key(206, 512, 400, 1100, 480, 255, 200, 255, 0.6f, 0, 1),
                            add_key(240, 512, 400, 1000, 440, 255, 200, 255, 0.4f)}));
  s.layers.push_back(layer("sunring.tga", "burst ring", BLEND_ADD,
                           {lk_hidden(199), add_key(200, 512, 400, 80, 80, 255, 230, 200, 1, 0, 1),
                            add_key(215, 512, 400, 1000, 1000, 255, 230, 200, 0, 90), lk_hidden(216)}));
  // A soft dark pool under the logo: it arrives over the lit stage wall and
  // the big screen, which are as bright as its letters.
  s.layers.push_back(layer("logoshade.tga", "shade behind the logo", BLEND_ALPHA,
                           {lk_hidden(199), lk(200, 512, 400, 800, 320, 255, 255, 255, 140),
                            lk(204, 512, 400, 1050, 440, 255, 255, 255, 255, 0, 1), lk(245, 512, 400, 1100, 460)}));
  s.layers.push_back(layer("endlogo.tga", "logo", BLEND_ALPHA,
                           {lk_hidden(199), lk(200, 512, 400, 560, 187, 255, 255, 255, 0),
                            lk(203, 512, 400, 860, 287, 255, 255, 255, 255, 0, 1), lk(245, 512, 400, 900, 300)}));
  s.layers.push_back(layer("white.tga", "fade out", BLEND_ALPHA,
                           {lk_hidden(238), lk(239, 512, 384, W, H, 0, 0, 0, 0), lk(245, 512, 384, W, H, 0, 0, 0, 255)}));
  return s;
}

// Two pulse layers' keys one after the other (the later from where the
// earlier ends).
std::vector<LKey> then(std::vector<LKey> a, const std::vector<LKey>& b) {
  for (const LKey& k : b)
    if (a.empty() || k.time > a.back().time) a.push_back(k);
  return a;
}

LSet set_creds() {
  LSet s{"creds", {}};
  // The last drop: on every kick a violet light swells over the stage and
  // the frame's lines light up, harder on bar lines. The credits run as two
  // entries, each on its own stretch of this set's time.
  const Beats typed = entry_beats(13, 0), held = entry_beats(13, 1);
  auto strength = [](const Beats& g) { return [g](int b) { return accent(g, b, 0.6f, 0.8f, 1.0f); }; };
  auto glow = [&](const Beats& g) {
    return beat_glow("kick light", g, strength(g), 620, 470, 700, 500, 1250, 920, 190, 140, 255, 1.0f).keys;
  };
  s.layers.push_back(layer("glow.tga", "kick light", BLEND_ADD, then(glow(typed), glow(held))));
  for (float y : {40.0f, 728.0f}) {
    auto line = [&](const Beats& g) {
      return beat_glow("", g, strength(g), 512, y, 1100, 40, 1400, 110, 190, 140, 255, 1.0f).keys;
    };
    s.layers.push_back(layer("glow.tga", "frame line on the beat", BLEND_ADD, then(line(typed), line(held))));
  }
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
