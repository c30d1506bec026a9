#include "timeline_gen.h"

#include "music/arrangement.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

int TlEntry::start() const { return mus_bar_to_sync(bar); }

namespace {

const MusSection& section(const char* name) {
  const MusSection* s = mus_section_find(name);
  if (!s) throw std::runtime_error(std::string("arrangement has no section ") + name);
  return *s;
}

// Sync units per bar, and the speed that runs a span of bars over 0..1000.
constexpr double BAR = MUS_SYNC_PER_BAR;
double speed_for_bars(double bars) { return bars * BAR / 1000.0; }

TlEntry entry(int bar, int part, int origin, std::array<double, 6> p, std::string comment) {
  TlEntry e;
  e.bar = bar;
  e.part = part;
  e.origin = origin;
  e.param = p;
  e.comment = std::move(comment);
  return e;
}

// The section's length in whole bars (the outro ends half way into a bar).
int whole_bars(const MusSection& s) { return static_cast<int>(std::floor(s.bar_count)); }

} // namespace

int tl_text_needs(int part) {
  switch (part) {
  case 3: return 3800 * 24;  // 20 lines of 3800 from the fourth slot
  case 8: return 7000 * 12;  // 11 lines of 7000 from the first slot
  case 10: return 4000 * 19; // 18 lines of 4000
  case 16: return 5500 * 14; // 13 lines of 5500
  case 13: return 30000;     // the credits type together
  case 12: return 3500;      // one line per entry
  default: return 0;
  }
}

std::vector<TlEntry> tl_entries() {
  std::vector<TlEntry> v;
  auto at = [](int bar) { return mus_bar_to_sync(bar); };

  // Intro: rings on white (id 1), the glide over them (id 2), closer (id 1
  // with part1b). The ring angle r = param2 - e / param1 carries on from
  // entry to entry through param2.
  {
    const MusSection& s = section("intro");
    int b = s.first_bar;
    v.push_back(entry(b, 1, at(b), {80, 0, 0, 0, 0, 0}, "intro: two sun rings turning on white"));
    v.push_back(entry(b + 2, 1, at(b + 2), {80, -100, 0, 1, 4, 0}, "intro: the rings, a horizontal streak flash"));
    v.push_back(entry(b + 3, 2, at(b + 3), {speed_for_bars(3), 0, 0, 0, 0, 0}, "intro: the glide over the rings, title"));
    v.push_back(entry(b + 6, 1, at(b + 6), {40, 0, 1, 2, 4, 0.05}, "intro: closer, the small ring flips, vertical streaks"));
    v.push_back(entry(b + 7, 1, at(b + 7), {40, -100, 1, 1, 4, 0.05}, "intro: the flip goes on, a last streak into the beat"));
  }
  // The spin: twirl and platform (id 5), the half-turn hand-over (id 7),
  // the bobbing cubes (id 6).
  {
    const MusSection& s = section("spin");
    int b = s.first_bar, n = whole_bars(s);
    v.push_back(entry(b, 5, at(b), {speed_for_bars(6), 0, 0, 0, 0, 0}, "spin: the platform on the twirl"));
    v.push_back(entry(b + 6, 7, at(b + 6), {speed_for_bars(2), 0, 0, 0, 0, 0}, "spin: the half turn hands over to part2b"));
    v.push_back(entry(b + 8, 6, at(b + 8), {speed_for_bars(n - 8), 0, 0, 0, 0, 0}, "spin: the cubes bob, full groove"));
  }
  auto whole = [&](const char* name, int part, const char* comment) {
    const MusSection& s = section(name);
    v.push_back(entry(s.first_bar, part, at(s.first_bar), {speed_for_bars(whole_bars(s)), 0, 0, 0, 0, 0}, comment));
  };
  // The trench runs its scene at 40 units a bar, so its camera cuts fall on
  // bar lines; the origin 180 early brings the rising floor to the eye, and
  // so the jump to space, onto bar 28.
  {
    const MusSection& s = section("trench");
    v.push_back(entry(s.first_bar, 3, at(s.first_bar) - 180, {100, 0, 0, 0, 0, 0},
                      "trench: the flight, then space and the invitation"));
  }
  // The crash in two phrases: scene time 400..950 in four bars (the wreck
  // comes in fast from the haze), then 950..1000 in four (it settles).
  {
    const MusSection& s = section("crash");
    int b = s.first_bar;
    double fast = 4 * BAR / 550.0, slow = 4 * BAR / 50.0;
    v.push_back(entry(b, 11, at(b) - static_cast<int>(std::lround(400 * fast)), {fast, 0, 0, 0, 0, 0},
                      "crash: the wreck slides in"));
    v.push_back(entry(b + 4, 11, at(b + 4) - static_cast<int>(std::lround(950 * slow)), {slow, 0, 0, 0, 0, 0},
                      "crash: the wreck settles, the view tips down onto it"));
  }
  // The wire city at 40 units a bar (camera cuts on bar lines, 10 units
  // after each); the lit radius starts to grow at 800, two bars before the
  // burst. The origin 1000 early leaves the last line complete for 2.3 s.
  {
    const MusSection& s = section("wire");
    v.push_back(entry(s.first_bar, 8, at(s.first_bar) - 1000, {100, 0, 0, 0, 0, 0},
                      "wire city: the edges light up, the competitions"));
  }
  // The burst: its layer time runs TL_BURST_LAYER_T0 + 0..950 over the
  // section, where the flash set holds its beats alone. e starts far past
  // 1440, so the burst is thrown from the section's first frame.
  {
    const MusSection& s = section("burst");
    const double p1 = whole_bars(s) * BAR / TL_BURST_LAYER_SPAN;
    v.push_back(entry(s.first_bar, 9, at(s.first_bar) - static_cast<int>(std::lround(TL_BURST_LAYER_T0 * p1)),
                      {p1, 0, 0, 0, 0, 0}, "burst: the city solid, the burst lands"));
  }
  // The posters move on every 3000 units from e = 1500 on: half a period
  // early, each swap lands on a beat.
  {
    const MusSection& s = section("posters");
    v.push_back(entry(s.first_bar, 10, at(s.first_bar) - 1500, {(whole_bars(s) * BAR + 1500) / 1000.0, 0, 0, 0, 0, 0},
                      "posters: the poster sphere and the cube block, how to take part"));
  }
  // Sparks: the origin 2000 early leaves the last line complete for 2.3 s.
  {
    const MusSection& s = section("sparks");
    v.push_back(entry(s.first_bar, 16, at(s.first_bar) - 2000, {(whole_bars(s) * BAR + 2000) / 1000.0, 0, 0, 0, 0, 0},
                      "sparks: what to bring"));
  }
  // The hall by day: three lines, two bars each. Each entry starts with
  // its line already 2000 units into its typing, so it stands complete for
  // most of the two bars; the scene runs on over all three (param2 adds
  // what the entries before have run).
  {
    const MusSection& s = section("day");
    int n = whole_bars(s);
    double sp = speed_for_bars(n);
    const int ahead = 2000;
    for (int k = 0; 2 * k < n && k < 3; ++k) {
      int bar = s.first_bar + 2 * k;
      double offset = std::round((2 * k * BAR - ahead) / sp * 1000) / 1000;
      v.push_back(entry(bar, 12, at(bar) - ahead, {sp, offset, double(k + 1), 0, 0, 0},
                        "the hall by day, line " + std::to_string(k + 1)));
    }
  }
  // The credits in two phrases. The routine ties the orbit radius to the
  // credits' clock (200 + 200 * e / param1 / 1000), so the first four bars
  // type them (from 18460 units in, 62 % typed) while the camera backs out
  // from 350 to 480 (layer time 750 to 1400), beyond the truss columns it
  // starts beside; the next four hold them complete while it eases out to
  // 500 (1400 to 1500). The two stretches of layer time do not overlap, so
  // the sets can key the beats of both.
  const int night_end = [&] {
    const MusSection& s = section("night");
    int b = s.first_bar;
    const double type_p1 = 4 * BAR / 650.0, hold_p1 = 4 * BAR / 100.0;
    v.push_back(entry(b, 13, at(b) - static_cast<int>(std::lround(750 * type_p1)), {type_p1, 0, 0, 0, 0, 0},
                      "the hall at night, the credits typed"));
    v.push_back(entry(b + 4, 13, at(b + 4) - static_cast<int>(std::lround(1400 * hold_p1)), {hold_p1, 0, 0, 0, 0, 0},
                      "the hall at night, the credits stand"));
    return at(b + whole_bars(s));
  }();
  // Outro: the two panels, then the closing logo. The orbit
  // angle is (param2 + 0.09 * e / param1 + 121) degrees: the panels carry
  // on from where the night's orbit (sync / 10000 radians) ends, at its
  // speed; the logo arrives with a burst over the front of the stage. The
  // closing logo set runs 0..100, 100..200, then from 200 on.
  {
    const MusSection& s = section("outro");
    int b = s.first_bar;
    const double pi = 3.14159265358979323846;
    const double sp = 0.09 * BAR / (BAR / 10000.0 * 180 / pi); // the night's degrees a bar
    double night_deg = std::fmod(night_end / 10000.0 * 180 / pi, 360.0);
    double from = std::round((night_deg - 121) * 1000) / 1000;
    double turn = 0.09 * 2 * BAR / sp;
    v.push_back(entry(b, 15, at(b), {sp, from, 1, 0, 0, 0}, "outro: information panel one"));
    v.push_back(entry(b + 2, 15, at(b + 2), {sp, from + turn, 3, 2 * BAR / sp / 10, 0, 0},
                      "outro: information panel two"));
    v.push_back(entry(b + 4, 14, at(b + 4), {sp, 160 - 121, 0, 200, 1, 0}, "outro: the closing logo"));
  }
  return v;
}

std::string tl_field(double value, int width, bool integer) {
  char buf[64];
  if (integer) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(value)));
  } else {
    // The shortest plain decimal that keeps three places at most.
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    std::snprintf(buf, sizeof buf, "%s", s.c_str());
  }
  std::string s = buf;
  if (static_cast<int>(s.size()) > width) return "";
  return std::string(width - s.size(), ' ') + s;
}

std::string tl_format(const std::vector<TlEntry>& entries) {
  std::string out;
  out += "# Solstara 2006 invitation - timeline, written by the content generator.\n";
  out += "# Fixed columns: start 10-15, part 17-18, origin 20-26, param1 28-35, param2 37-43,\n";
  out += "# param3 45-51, param4 53-59, param5 61-67, param6 69-75; numbers end at the field's end.\n";
  out += "#\n";
  out += "#        start pt  origin   param1  param2  param3  param4  param5  param6\n";
  for (const TlEntry& e : entries) {
    char label[16];
    std::snprintf(label, sizeof label, "bar%-6d", e.bar);
    out += "# " + e.comment + "\n";
    std::string line = std::string(label).substr(0, 9);
    line += tl_field(e.start(), 6, true) + " ";
    line += tl_field(e.part, 2, true) + " ";
    line += tl_field(e.origin, 7, true) + " ";
    line += tl_field(e.param[0], 8, false) + " ";
    for (int p = 1; p < 6; ++p) line += tl_field(e.param[p], 7, false) + (p < 5 ? " " : "");
    out += line + "\n";
  }
  return out;
}
