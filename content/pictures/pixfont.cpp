#include "pixfont.h"

#include <algorithm>
#include <cmath>

const std::array<int, PF_GLYPHS> pf_width = {
    6, 6, 6, 6, 5, 5, 6, 6, 3, 6, 6, 5, 9, 6, 6, 6, 6, 6, 6, 5, 6, // a..u
    6, 9, 6, 6, 6,                                                // v..z
    6, 4, 6, 6, 6, 6, 5, 6, 6, 6,                                 // 0..9
    3, 3, 3, 5, 3, 5};                                            // . , ' - ! ?

namespace {

// The pixel face: art rows of every glyph; '#' is ink. Row 7 is the
// descender row.
const char* const art[PF_GLYPHS][PF_ART_ROWS] = {
    {".####.", "##..##", "##..##", "######", "##..##", "##..##", "##..##", "......"}, // a
    {"#####.", "##..##", "##..##", "#####.", "##..##", "##..##", "#####.", "......"}, // b
    {".####.", "##..##", "##....", "##....", "##....", "##..##", ".####.", "......"}, // c
    {"#####.", "##..##", "##..##", "##..##", "##..##", "##..##", "#####.", "......"}, // d
    {"#####", "##...", "##...", "####.", "##...", "##...", "#####", "....."},         // e
    {"#####", "##...", "##...", "####.", "##...", "##...", "##...", "....."},         // f
    {".####.", "##..##", "##....", "##.###", "##..##", "##..##", ".#####", "......"}, // g
    {"##..##", "##..##", "##..##", "######", "##..##", "##..##", "##..##", "......"}, // h
    {"##.", "##.", "##.", "##.", "##.", "##.", "##.", "..."},                         // i
    {"....##", "....##", "....##", "....##", "##..##", "##..##", ".####.", "......"}, // j
    {"##..##", "##.##.", "####..", "###...", "####..", "##.##.", "##..##", "......"}, // k
    {"##...", "##...", "##...", "##...", "##...", "##...", "#####", "....."},         // l
    {"##.....##", "###...###", "####.####", "##.###.##", "##..#..##", "##.....##", "##.....##",
     "........."},                                                                    // m
    {"##..##", "###.##", "######", "##.###", "##..##", "##..##", "##..##", "......"}, // n
    {".####.", "##..##", "##..##", "##..##", "##..##", "##..##", ".####.", "......"}, // o
    {"#####.", "##..##", "##..##", "#####.", "##....", "##....", "##....", "......"}, // p
    {".####.", "##..##", "##..##", "##..##", "##.###", ".####.", "....##", "......"}, // q
    {"#####.", "##..##", "##..##", "#####.", "####..", "##.##.", "##..##", "......"}, // r
    {".####.", "##..##", "##....", ".####.", "....##", "##..##", ".####.", "......"}, // s
    {"#####", ".##..", ".##..", ".##..", ".##..", ".##..", ".##..", "....."},         // t
    {"##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####.", "......"}, // u
    {"##..##", "##..##", "##..##", "##..##", "##..##", ".####.", "..##..", "......"}, // v
    {"##.....##", "##.....##", "##..#..##", "##.###.##", "####.####", "###...###", "##.....##",
     "........."},                                                                    // w
    {"##..##", "##..##", ".####.", "..##..", ".####.", "##..##", "##..##", "......"}, // x
    {"##..##", "##..##", "##..##", ".####.", "..##..", "..##..", "..##..", "......"}, // y
    {"######", "....##", "...##.", "..##..", ".##...", "##....", "######", "......"}, // z
    {".####.", "##..##", "##.###", "######", "###.##", "##..##", ".####.", "......"}, // 0
    {".##.", "###.", ".##.", ".##.", ".##.", ".##.", "####", "...."},                 // 1
    {".####.", "##..##", "....##", "..###.", ".##...", "##....", "######", "......"}, // 2
    {".####.", "##..##", "....##", "..###.", "....##", "##..##", ".####.", "......"}, // 3
    {"...###", "..####", ".##.##", "##..##", "######", "....##", "....##", "......"}, // 4
    {"######", "##....", "#####.", "....##", "....##", "##..##", ".####.", "......"}, // 5
    {".###.", "##...", "##...", "####.", "##.##", "##.##", ".###.", "....."},         // 6
    {"######", "....##", "...##.", "..##..", ".##...", ".##...", ".##...", "......"}, // 7
    {".####.", "##..##", "##..##", ".####.", "##..##", "##..##", ".####.", "......"}, // 8
    {".####.", "##..##", "##..##", ".#####", "....##", "...##.", ".###..", "......"}, // 9
    {"...", "...", "...", "...", "...", "##.", "##.", "..."},                         // .
    {"...", "...", "...", "...", "...", "##.", "##.", "#.."},                         // ,
    {"##.", "##.", "#..", "...", "...", "...", "...", "..."},                         // '
    {".....", ".....", ".....", "#####", ".....", ".....", ".....", "....."},         // -
    {"##.", "##.", "##.", "##.", "##.", "...", "##.", "..."},                         // !
    {".###.", "##.##", "...##", "..##.", ".##..", ".....", ".##..", "....."},         // ?
};

} // namespace

int pf_index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '0' && c <= '9') return c - 22;
  switch (c) {
  case '?': return 41;
  case '!': return 40;
  case '-': return 39;
  case '\'': return 38;
  case ',': return 37;
  case '.': return 36;
  default: return 0;
  }
}

bool pf_allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '\'' ||
         c == '-' || c == '!' || c == '?' || c == ' ' || c == '_';
}

bool pf_ink(int g, int col, int row) {
  if (g < 0 || g >= PF_GLYPHS || row < 0 || row >= PF_ART_ROWS || col < 0 || col >= pf_width[g])
    return false;
  return art[g][row][col] == '#';
}

// --- the display face -------------------------------------------------------
//
// Each glyph is a few pen strokes in glyph-image units (x to the right from
// the image's left edge, y down from its top row). A stroke is a polyline;
// its corners are rounded with a radius of their own or left square; its
// ends are cut square. Ink is clipped to the glyph's width and to the cap
// band, so a diagonal that runs past the cap line ends on it flat.
namespace {

struct Vec {
  double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double len(Vec a) { return std::sqrt(dot(a, a)); }

// A polyline vertex; round < 0 takes the stroke's corner radius.
struct Pt {
  double x, y, round = -1;
};

// The shapes a stroke is cut into. Each knows whether a point is ink.
struct Shape {
  enum Kind { Segment, Arc, Disc } kind;
  Vec a, b;     // Segment: ends; Arc: from the centre to its two ends
  Vec c;        // Arc, Disc: centre
  double rho;   // Arc: radius of its centre line
  double half;  // half the pen width

  bool inside(Vec p) const {
    switch (kind) {
    case Segment: {
      Vec d = b - a;
      double l = len(d);
      if (l < 1e-9) return false;
      Vec u = d * (1 / l), q = p - a;
      double t = dot(q, u);
      return t >= 0 && t <= l && std::abs(cross(u, q)) <= half;
    }
    case Arc: {
      Vec v = p - c;
      if (std::abs(len(v) - rho) > half) return false;
      double s = cross(a, b) >= 0 ? 1 : -1;
      return s * cross(a, v) >= 0 && s * cross(v, b) >= 0;
    }
    case Disc: return len(p - c) <= half;
    }
    return false;
  }
};

// Shape rules shared by every glyph.
constexpr double PEN = 0.85;         // half the stroke width
constexpr double ROUND = 2.0;        // corner radius of round letters (centre line)
constexpr double TOP = PF_CAP_TOP;   // cap line
constexpr double BASE = PF_BASELINE; // baseline
constexpr double MID = 9.0;          // centre line of the middle bars

struct Glyph {
  int w = 0;
  double lo = TOP, hi = BASE; // rows the ink may take
  std::vector<Shape> shapes;

  // Centre lines of the strokes that run along the glyph's edges.
  double L() const { return PEN; }
  double R() const { return w - PEN; }
  double T() const { return TOP + PEN; }
  double B() const { return BASE - PEN; }

  void stroke(std::initializer_list<Pt> list, double corner = ROUND, double half = PEN) {
    std::vector<Pt> p(list);
    Vec start{p[0].x, p[0].y};
    for (size_t i = 1; i + 1 < p.size(); ++i) {
      Vec p0{p[i - 1].x, p[i - 1].y}, p1{p[i].x, p[i].y}, p2{p[i + 1].x, p[i + 1].y};
      Vec d1 = (p1 - p0) * (1 / len(p1 - p0)), d2 = (p2 - p1) * (1 / len(p2 - p1));
      double turn = std::acos(std::clamp(dot(d1, d2), -1.0, 1.0));
      double r = p[i].round < 0 ? corner : p[i].round;
      if (turn < 1e-6) continue;
      if (r > 0) {
        double t = r * std::tan(turn / 2);
        Vec a = p1 - d1 * t, b = p1 + d2 * t;
        double s = cross(d1, d2) >= 0 ? 1 : -1;
        Vec centre = a + Vec{-d1.y, d1.x} * (s * r);
        shapes.push_back({Shape::Segment, start, a, {}, 0, half});
        shapes.push_back({Shape::Arc, a - centre, b - centre, centre, r, half});
        start = b;
      } else if (turn <= 1.58) {
        // A square corner: both sides run on past it by half the pen.
        shapes.push_back({Shape::Segment, start, p1 + d1 * half, {}, 0, half});
        start = p1 - d2 * half;
      } else {
        shapes.push_back({Shape::Segment, start, p1, {}, 0, half});
        shapes.push_back({Shape::Disc, {}, {}, p1, 0, half});
        start = p1;
      }
    }
    shapes.push_back({Shape::Segment, start, {p.back().x, p.back().y}, {}, 0, half});
  }
  void line(double x0, double y0, double x1, double y1, double half = PEN) { stroke({{x0, y0}, {x1, y1}}, 0, half); }
  void stem(double x) { line(x, TOP - 1, x, BASE + 1); }
  void bar(double y, double x0, double x1) { line(x0, y, x1, y); }
  void point(double x0, double y0, double x1, double y1) {
    stroke({{x0, (y0 + y1) / 2}, {x1, (y0 + y1) / 2}}, 0, (y1 - y0) / 2);
  }
  bool inside(Vec p) const {
    if (p.x < 0 || p.x >= w || p.y < lo || p.y >= hi) return false;
    for (const Shape& s : shapes)
      if (s.inside(p)) return true;
    return false;
  }
};

Glyph design(int g) {
  Glyph G;
  G.w = pf_width[g];
  const double w = G.w, L = G.L(), R = G.R(), T = G.T(), B = G.B(), X = TOP - 1, Y = BASE + 1;
  const double cx = w / 2;
  switch (g) {
  case 0: // a
    G.stroke({{L, Y}, {L, T}, {R, T}, {R, Y}});
    G.bar(MID + 0.5, L, R);
    break;
  case 1: // b
    G.stem(L);
    G.stroke({{L, T}, {R - 0.4, T}, {R - 0.4, MID}, {L, MID}}, 1.2);
    G.stroke({{L, MID}, {R, MID}, {R, B}, {L, B}}, 1.4);
    break;
  case 2: // c
    G.stroke({{w, T}, {L, T}, {L, B}, {w, B}});
    break;
  case 3: // d
    G.stem(L);
    G.stroke({{L, T}, {R, T}, {R, B}, {L, B}}, 1.4);
    break;
  case 4: // e
    G.stroke({{w, T}, {L, T}, {L, B}, {w, B}}, 0);
    G.bar(MID, L, w - 0.6);
    break;
  case 5: // f
    G.stroke({{w, T}, {L, T}, {L, Y}}, 0);
    G.bar(MID, L, w - 0.6);
    break;
  case 6: // g
    G.stroke({{w, T}, {L, T}, {L, B}, {R, B}, {R, MID + 0.5, 0}, {cx - 0.2, MID + 0.5}});
    break;
  case 7: // h
    G.stem(L);
    G.stem(R);
    G.bar(MID, L, R);
    break;
  case 8: // i
    G.stem(1.0);
    break;
  case 9: // j
    G.stroke({{R, X}, {R, B}, {L, B}, {L, B - 3.2}});
    break;
  case 10: // k
    G.stem(L);
    G.line(L + 0.4, MID + 0.9, w + 0.6, X);
    G.line(L + 1.8, MID - 0.6, w + 0.9, Y);
    break;
  case 11: // l
    G.stroke({{L, X}, {L, B}, {w, B}}, 0);
    break;
  case 12: // m
    G.stem(L);
    G.stem(R);
    G.stroke({{L, X}, {cx, MID + 2.5}, {R, X}}, 0);
    break;
  case 13: // n
    G.stem(L);
    G.stem(R);
    G.line(L, X, R, Y, PEN * 0.9);
    break;
  case 14: // o
    G.stroke({{L, MID}, {L, T}, {R, T}, {R, B}, {L, B}, {L, MID + 0.01}});
    break;
  case 15: // p
    G.stem(L);
    G.stroke({{L, T}, {R, T}, {R, MID + 1}, {L, MID + 1}}, 1.4);
    break;
  case 16: // q
    G.stroke({{L, MID}, {L, T}, {R, T}, {R, B}, {L, B}, {L, MID + 0.01}});
    G.line(cx - 0.3, B - 2.8, w + 0.5, Y + 0.5);
    break;
  case 17: // r
    G.stem(L);
    G.stroke({{L, T}, {R, T}, {R, MID}, {L, MID}}, 1.4);
    G.line(cx - 0.6, MID, R + 0.3, Y);
    break;
  case 18: // s
    G.stroke({{w, T}, {L, T}, {L, MID}, {R, MID}, {R, B}, {0, B}}, 2.0);
    break;
  case 19: // t
    G.bar(T, 0, w);
    G.stem(cx);
    break;
  case 20: // u
    G.stroke({{L, X}, {L, B}, {R, B}, {R, X}});
    break;
  case 21: // v
    G.stroke({{L, X}, {L, MID - 1}, {cx, Y, 0}, {R, MID - 1}, {R, X}}, 1.0);
    break;
  case 22: // w
    G.stem(L);
    G.stem(R);
    G.stroke({{L, Y}, {cx, MID - 1.5}, {R, Y}}, 0);
    break;
  case 23: // x
    G.line(L - 0.3, X, R + 0.3, Y);
    G.line(R + 0.3, X, L - 0.3, Y);
    break;
  case 24: // y
    G.stroke({{L, X}, {L, MID - 1}, {cx, MID + 1.2}, {R, MID - 1}, {R, X}}, 1.0);
    G.line(cx, MID, cx, Y);
    break;
  case 25: // z
    G.bar(T, 0, w);
    G.bar(B, 0, w);
    G.line(R, T, L, B);
    break;
  case 26: // 0
    // Rounder than the o, with a cut through its middle.
    G.stroke({{L, MID}, {L, T}, {R, T}, {R, B}, {L, B}, {L, MID + 0.01}}, 2.6);
    G.line(R - 0.2, MID - 3.2, L + 0.2, MID + 3.2, PEN * 0.75);
    break;
  case 27: // 1
    G.stem(R);
    G.line(R, T - 0.2, 0.2, T + 1.6, PEN * 0.9);
    break;
  case 28: // 2
    G.stroke({{0, T}, {R, T}, {R, MID}, {L, MID}, {L, B, 0}, {w, B}}, 1.7);
    break;
  case 29: // 3
    G.stroke({{0, T}, {R, T}, {R, B}, {0, B}});
    G.bar(MID, cx - 1.0, R);
    break;
  case 30: // 4
    G.stroke({{R - 0.2, X}, {L, MID + 2.2, 0}, {w, MID + 2.2}}, 0);
    G.line(R - 0.2, X, R - 0.2, Y);
    break;
  case 31: // 5
    G.stroke({{w, T}, {L, T, 0}, {L, MID - 1, 0}, {R, MID - 1}, {R, B}, {0, B}}, 2.0);
    break;
  case 32: // 6
    G.stroke({{w, T}, {L, T}, {L, B}, {R, B}, {R, MID}, {L, MID}}, 1.7);
    break;
  case 33: // 7
    G.stroke({{0, T}, {R, T, 0}, {R, MID - 1}, {cx - 0.7, Y}}, 0.8);
    break;
  case 34: // 8
    // A small bowl on a big one, pinched where they meet.
    G.stroke({{cx, MID - 0.5}, {L + 0.5, MID - 0.5}, {L + 0.5, T}, {R - 0.5, T}, {R - 0.5, MID - 0.5}, {cx - 0.01, MID - 0.5}}, 1.6);
    G.stroke({{cx, MID - 0.5}, {L, MID - 0.5}, {L, B}, {R, B}, {R, MID - 0.5}, {cx - 0.01, MID - 0.5}}, 1.8);
    break;
  case 35: // 9
    G.stroke({{0, B}, {R, B}, {R, T}, {L, T}, {L, MID}, {R, MID}}, 1.7);
    break;
  case 36: // .
    G.point(0, BASE - 2, 2, BASE);
    break;
  case 37: // ,
    G.hi = BASE + 2.5;
    G.point(0, BASE - 2, 2, BASE);
    G.line(1.6, BASE - 1, 0.2, BASE + 3, PEN * 0.75);
    break;
  case 38: // '
    G.line(1.0, X, 1.0, TOP + 4, PEN);
    break;
  case 39: // -
    G.bar(MID + 0.5, 0.3, w - 0.3);
    break;
  case 40: // !
    G.line(1.0, X, 1.0, BASE - 4.4);
    G.point(0, BASE - 2, 2, BASE);
    break;
  case 41: // ?
    G.stroke({{0.2, T}, {R, T}, {R, MID}, {cx - 0.6, MID}, {cx - 0.6, BASE - 3.6}}, 1.6);
    G.point(cx - 1.6, BASE - 2, cx + 0.4, BASE);
    break;
  }
  return G;
}

constexpr int SUB = 8; // samples a side per glyph pixel

std::vector<float> coverage(const Glyph& G) {
  std::vector<float> out(PF_IMAGE * PF_IMAGE, 0.f);
  for (int y = 0; y < PF_IMAGE; ++y)
    for (int x = 0; x < G.w; ++x) {
      int n = 0;
      for (int sy = 0; sy < SUB; ++sy)
        for (int sx = 0; sx < SUB; ++sx)
          n += G.inside({x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB});
      out[y * PF_IMAGE + x] = static_cast<float>(n) / (SUB * SUB);
    }
  return out;
}

// The shade: the ink moved down and right, blurred, kept well below the ink
// level. Under the writer's blending a texel of level s turns what is behind
// it from d into s*s + d*(1 - s): it dims anything brighter than s and lifts
// black only to s*s, so a faint shade darkens bright pictures round the
// letters and stays nearly invisible over dark ones.
constexpr double SHADE = 0.42;
constexpr double SHADE_DX = 1.0, SHADE_DY = 1.0, SHADE_BLUR = 0.8;

std::vector<float> shade(const std::vector<float>& ink, int w) {
  std::vector<float> out(PF_IMAGE * PF_IMAGE, 0.f);
  const int k = 2;
  double weights[2 * k + 1], sum = 0;
  for (int i = -k; i <= k; ++i) sum += weights[i + k] = std::exp(-0.5 * i * i / (SHADE_BLUR * SHADE_BLUR));
  for (double& v : weights) v /= sum;
  const int dx = static_cast<int>(SHADE_DX), dy = static_cast<int>(SHADE_DY);
  for (int y = 0; y <= PF_SHADE_LAST_ROW; ++y)
    for (int x = 0; x < w + PF_SHADE_SPILL && x < PF_IMAGE; ++x) {
      double v = 0;
      for (int j = -k; j <= k; ++j)
        for (int i = -k; i <= k; ++i) {
          int sx = x - dx + i, sy = y - dy + j;
          if (sx < 0 || sy < 0 || sx >= PF_IMAGE || sy >= PF_IMAGE) continue;
          v += weights[i + k] * weights[j + k] * ink[sy * PF_IMAGE + sx];
        }
      out[y * PF_IMAGE + x] = static_cast<float>(std::min(1.0, v * 1.6) * SHADE);
    }
  return out;
}

} // namespace

std::vector<float> pf_display_coverage(int g) {
  if (g < 0 || g >= PF_GLYPHS) return std::vector<float>(PF_IMAGE * PF_IMAGE, 0.f);
  return coverage(design(g));
}

std::vector<uint8_t> pf_glyph_file() {
  std::vector<uint8_t> out(PF_GLYPHS * PF_IMAGE * PF_IMAGE, 0);
  for (int g = 0; g < PF_GLYPHS; ++g) {
    std::vector<float> ink = pf_display_coverage(g), sh = shade(ink, pf_width[g]);
    uint8_t* img = out.data() + g * PF_IMAGE * PF_IMAGE;
    for (int i = 0; i < PF_IMAGE * PF_IMAGE; ++i) {
      // The blending squares a texel's level over black, so soft edges are
      // lifted by a square root to keep the strokes their drawn weight.
      double a = std::sqrt(static_cast<double>(ink[i]));
      double s = a + (1 - a) * sh[i];
      img[i] = static_cast<uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255));
    }
  }
  return out;
}

int pf_advance_pixels(std::string_view text) {
  int p = 0;
  for (char c : text) p += pf_width[pf_index(c)] + 1;
  return p;
}

double pf_line_ndc(std::string_view text) { return pf_advance_pixels(text) * 0.0025; }
