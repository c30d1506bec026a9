// The report on a finished track: figures overall and per section, the
// lift at each drop, the targets the mix is held to, and a spectrogram.
#include "arrangement.h"
#include "synth.h"

#include <stb_easy_font.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the analysis of a rendered track into a report, and the report into text, JSON and a
// picture. mus_report measures the whole track and its sections first, then judges those numbers
// against target ranges. The table and JSON writers only read the finished MusReport, and share
// kRows so that both show the same figures. Entry i of the report's sections belongs to entry i of
// mus_sections, while the drop lists share an index of their own that counts measured drops. The
// spectrogram is drawn straight from the analysis and needs no report.
double bar_seconds(double bar) { return mus_beat_to_seconds(mus_bar_to_beat(bar)); }

// A tag's value as a number, or -1 when the file does not carry it.
double tag_value(const std::vector<std::string>& tags, const char* name) {
  const size_t len = std::strlen(name);
  // The '=' has to sit right after the name, so a tag whose name merely begins with the wanted one
  // does not match. The size check comes first because it makes t[len] a valid character.
  for (const std::string& t : tags)
    if (t.size() > len && t[len] == '=' && strncasecmp(t.c_str(), name, len) == 0) {
      char* end = nullptr;
      const double v = std::strtod(t.c_str() + len + 1, &end);
      // The number must run to the end of the tag: "3.5 dB" stops at the space, is passed over,
      // and the search goes on.
      if (end && *end == '\0' && std::isfinite(v)) return v;
    }
  return -1;
}

// The format must take exactly one double, as fmt("%.1f %%", 3.2) does to give "3.2 %". Results
// longer than 63 characters are cut.
std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// The rows of the figures table: label, JSON name, format, member.
struct Row {
  const char* label;
  const char* key;
  // Used by the table alone; the JSON writes these figures with three decimals.
  const char* format;
  // A pointer to member lets one loop read the same figure from the whole track and from any
  // section.
  double MusFigures::*field;
};
// The order here is the order of the table's rows and of the JSON keys. A new double in MusFigures
// needs one more entry here to appear in both.
constexpr Row kRows[] = {
    {"loudness (LUFS)", "lufs", "%.1f", &MusFigures::lufs},
    {"loudness range (LU)", "lra", "%.1f", &MusFigures::lra},
    {"2 s level range 10-90 % (dB)", "level_range_db", "%.1f", &MusFigures::level_range_db},
    {"share below 100 Hz (dB)", "low_share_db", "%.1f", &MusFigures::low_share_db},
    {"its swing, 2 s 10-90 % (dB)", "low_swing_db", "%.1f", &MusFigures::low_swing_db},
    {"150-400 Hz share (dB)", "body_share_db", "%.1f", &MusFigures::body_share_db},
    {"1.5-5 kHz share (dB)", "presence_share_db", "%.1f", &MusFigures::presence_share_db},
    {"5-12 kHz share (dB)", "brilliance_share_db", "%.1f", &MusFigures::brilliance_share_db},
    {"12-20 kHz share (dB)", "air_share_db", "%.1f", &MusFigures::air_share_db},
    {"L/R correlation", "correlation", "%.2f", &MusFigures::correlation},
    {"side to mid (dB)", "side_to_mid_db", "%.1f", &MusFigures::side_to_mid_db},
    {"side to mid below 150 Hz (dB)", "low_side_db", "%.1f", &MusFigures::low_side_db},
    {"true peak (dBTP)", "true_peak_db", "%.1f", &MusFigures::true_peak_db},
    {"crest, peak over RMS (dB)", "crest_db", "%.1f", &MusFigures::crest_db},
};

}  // namespace

// An empty target list counts as met.
bool MusReport::all_met() const {
  return std::all_of(targets.begin(), targets.end(), [](const MusTarget& t) { return t.met(); });
}

// The order matters: the whole track's figures are needed for the breakdown's differences, and the
// targets at the end read fields filled before them.
MusReport mus_report(const MusAnalysis& an, const std::vector<std::string>& tags) {
  MusReport r;
  const double length_s = static_cast<double>(an.frames) / an.rate;
  r.length_s = length_s;
  r.whole = mus_figures(an, 0, length_s);
  for (size_t i = 0; i < mus_sections.size(); ++i) {
    const MusSection& s = mus_sections[i];
    // Taking the larger end also covers a file shorter than the arrangement: the last section then
    // keeps its nominal end.
    const bool last = i + 1 == mus_sections.size();
    // The last section keeps what rings on after the arrangement ends.
    const double to = last ? std::max(length_s, bar_seconds(s.first_bar + s.bar_count)) : bar_seconds(s.first_bar + s.bar_count);
    // A section is added even if it could not be measured, which keeps the indices in step with
    // mus_sections.
    r.sections.push_back(mus_figures(an, bar_seconds(s.first_bar), to));
  }
  const std::vector<double>& k = an.kpower;
  // Loudness between two bars. Seconds are turned into tenths to index the power series, so a bar
  // line at 14.77 s becomes index 148.
  auto loudness = [&](double bar0, double bar1) {
    return mus_gated_loudness(k, static_cast<size_t>(std::llround(bar_seconds(bar0) * 10)),
                              static_cast<size_t>(std::llround(bar_seconds(bar1) * 10)));
  };
  bool breakdown_seen = false;
  for (const MusSection& s : mus_sections) {
    // A drop that starts before bar 8 has no full 8 bars ahead of it and gets no lift. Going from
    // -17 to -12.5 LUFS is a lift of +4.5 LU.
    if (s.role == MusRole::drop && s.first_bar >= 8)
      r.drop_lifts.emplace_back(s.first_bar, loudness(s.first_bar, s.first_bar + 8) - loudness(s.first_bar - 8, s.first_bar));
    if (s.role == MusRole::breakdown && !breakdown_seen) {
      breakdown_seen = true;
      // Rounded down to whole bars: a breakdown of 25 bars is judged on its first 12. Later
      // breakdowns are not looked at.
      const double half = std::floor(s.bar_count / 2);
      const MusFigures h = mus_figures(an, bar_seconds(s.first_bar), bar_seconds(s.first_bar + half));
      // Positive when the breakdown is quieter: -14 for the track and -20 here give 6.
      r.breakdown_lufs_under = r.whole.lufs - h.lufs;
      r.breakdown_low_under_db = r.whole.low_share_db - h.low_share_db;
    }
  }
  // The drops against each other: their rhythms (onset patterns), how alike
  // their bars sound, and whether the last is the biggest.
  std::vector<const MusSection*> drops;
  // Unmeasured drops are left out, so from here on a drop's index is not its section's index.
  for (size_t i = 0; i < mus_sections.size(); ++i)
    if (mus_sections[i].role == MusRole::drop && r.sections[i].measured) drops.push_back(&mus_sections[i]);
  std::vector<std::vector<MusBarFeatures>> groups;
  for (const MusSection* d : drops) {
    // The cast drops a trailing part of a bar, since patterns and features are taken over whole
    // bars.
    const int b0 = d->first_bar, b1 = d->first_bar + static_cast<int>(d->bar_count);
    r.drop_names.emplace_back(d->name);
    r.drop_patterns.push_back(mus_onset_pattern(an, b0, b1));
    groups.emplace_back();
    for (int b = b0; b < b1; ++b) groups.back().push_back(mus_bar_features(an, b));
  }
  std::vector<MusBarFeatures> all_bars;
  // Bars that would end after the file does are skipped, as is a part bar at the end of the
  // arrangement.
  for (int b = 0; b < static_cast<int>(mus_arrangement_end_beat() / MUS_BEATS_PER_BAR); ++b)
    if (bar_seconds(b + 1) <= length_s) all_bars.push_back(mus_bar_features(an, b));
  // Entry [i][j] compares the bars of drops i and j; the diagonal is how alike one drop's own bars
  // are.
  r.drop_similarity = mus_group_similarity(groups, all_bars);
  r.drop_pattern_corr.assign(drops.size(), std::vector<double>(drops.size(), 1.0));
  for (size_t i = 0; i < drops.size(); ++i)
    for (size_t j = 0; j < drops.size(); ++j)
      r.drop_pattern_corr[i][j] = mus_pattern_correlation(r.drop_patterns[i], r.drop_patterns[j]);
  if (drops.size() >= 2) {
    const MusSection &a = *drops.front(), &z = *drops.back();
    double loudest = -70;
    // Windows of 8 bars that do not overlap: a drop of 20 bars offers two, and its last 4 bars are
    // not considered.
    for (int b = a.first_bar; b + 8 <= a.first_bar + a.bar_count; b += 8) loudest = std::max(loudest, loudness(b, b + 8));
    // The last drop is represented by its first 8 bars only, set against the best window of the
    // first drop.
    r.last_over_first_lu = loudness(z.first_bar, z.first_bar + 8) - loudest;
  }

  // Both stay at -1 when the tag is absent, which the writers below recognise by testing for >= 0.
  r.limiter_share = tag_value(tags, MUS_TAG_LIMITER_SHARE);
  r.limiter_max_db = tag_value(tags, MUS_TAG_LIMITER_MAX_DB);

  // The targets the mix is held to.
  auto target = [&](std::string what, double v, double lo, double hi, bool known = true) {
    r.targets.push_back({std::move(what), v, lo, hi, known});
  };
  target("length (s)", length_s, mus_beat_to_seconds(mus_arrangement_end_beat()), 1e9);
  target("integrated loudness (LUFS)", r.whole.lufs, -15, -13);
  target("true peak (dBTP)", r.whole.true_peak_db, -120, -1);
  for (const auto& [bar, lift] : r.drop_lifts) target("lift at the drop at bar " + std::to_string(bar) + " (LU)", lift, 3, 99);
  if (breakdown_seen) {
    target("breakdown's first half under the track (LU)", r.breakdown_lufs_under, 4, 99);
    target("its share below 100 Hz under the track's (dB)", r.breakdown_low_under_db, 10, 99);
  }
  target("swing of the share below 100 Hz (dB)", r.whole.low_swing_db, 6, 99);
  // This walks sections rather than drops, because the figures are stored by section.
  for (size_t i = 0; i < r.sections.size(); ++i)
    if (mus_sections[i].role == MusRole::drop && r.sections[i].measured)
      target("loudness range inside " + std::string(mus_sections[i].name) + " (LU)", r.sections[i].lra, 1.5, 3);
  // Each pair is judged once: three drops give three pairs.
  for (size_t i = 0; i < drops.size(); ++i)
    for (size_t j = i + 1; j < drops.size(); ++j) {
      // Only the upper limit matters, as a correlation cannot go below -1: two drops must differ
      // in rhythm enough to stay under 0.9.
      target("onset patterns of " + r.drop_names[i] + " and " + r.drop_names[j] + " (correlation)",
             r.drop_pattern_corr[i][j], -1, 0.9);
      // Each drop's bars are more like each other than like the other
      // drop's: the similarity between the two under the lower within.
      const double within = std::min(r.drop_similarity[i][i], r.drop_similarity[j][j]);
      // With 0.80 and 0.75 within the drops and 0.60 between them, the value is 0.75 - 0.60 =
      // 0.15, above the 0.1 asked for.
      target("bars of " + r.drop_names[i] + " and " + r.drop_names[j] + ", similarity under the lower within",
             within - r.drop_similarity[i][j], 0.1, 99);
    }
  if (drops.size() >= 2)
    target("last drop over the first's loudest 8 bars (LU)", r.last_over_first_lu, 0.5, 99);
  target("150-400 Hz share (dB)", r.whole.body_share_db, -12, -7);
  target("1.5-5 kHz share (dB)", r.whole.presence_share_db, -14, -9);
  target("5-12 kHz share (dB)", r.whole.brilliance_share_db, -15, -8);
  target("12-20 kHz share (dB)", r.whole.air_share_db, -26, -18);
  target("L/R correlation", r.whole.correlation, 0.6, 0.75);
  target("side to mid below 150 Hz (dB)", r.whole.low_side_db, -120, -20);
  // An absent tag would read as -100 %, so the value is passed as not known instead.
  target("limiter beyond 1 dB (% of the time)", 100 * r.limiter_share, 0, 5, r.limiter_share >= 0);
  return r;
}

std::string mus_report_table(const MusReport& r) {
  std::string out;
  // Right-aligns in w columns: "-14.2" in 8 gets three spaces in front. Longer text is not cut but
  // gets a space after it, which shifts the rest of the row.
  auto cell = [](std::string s, size_t w) { return s.size() >= w ? s + " " : std::string(w - s.size(), ' ') + s; };
  out += std::string(30, ' ');
  out += cell("whole", 8);
  for (const MusSection& s : mus_sections) out += cell(std::string(s.name), 10);
  // The end of the last section is the track's length in bars; %g shows a half bar when there is
  // one. mus_sections must not be empty here.
  out += "\n" + std::string("bars") + std::string(26, ' ') + cell(fmt("%g", mus_sections.back().first_bar + mus_sections.back().bar_count), 8);
  for (const MusSection& s : mus_sections) out += cell(std::to_string(s.first_bar) + "-" + fmt("%g", s.first_bar + s.bar_count), 10);
  out += "\n";
  for (const Row& row : kRows) {
    // Labels must fit in 30 characters: the subtraction is unsigned, and a longer label would ask
    // for an enormous string.
    out += row.label + std::string(30 - std::strlen(row.label), ' ');
    out += cell(fmt(row.format, r.whole.*row.field), 8);
    // A dash keeps an unmeasured section from being read as a real value.
    for (const MusFigures& f : r.sections) out += cell(f.measured ? fmt(row.format, f.*row.field) : "-", 10);
    out += "\n";
  }
  out += "\n";
  for (const auto& [bar, lift] : r.drop_lifts) out += "lift at the drop at bar " + std::to_string(bar) + ": " + fmt("%+.1f LU", lift) + " over the 8 bars before\n";
  if (!r.drop_names.empty()) {
    out += "\ndrops          onset pattern (16 steps, 1 = strongest)                 bar similarity\n";
    out += std::string(15, ' ');
    for (int j = 0; j < MUS_STEPS; ++j) out += cell(std::to_string(j + 1), 4);
    out += "   ";
    for (const std::string& n : r.drop_names) out += cell(n, 9);
    out += "\n";
    for (size_t i = 0; i < r.drop_names.size(); ++i) {
      out += r.drop_names[i] + std::string(r.drop_names[i].size() < 15 ? 15 - r.drop_names[i].size() : 1, ' ');
      for (double v : r.drop_patterns[i]) out += cell(fmt("%.2f", v), 4);
      out += "   ";
      for (double v : r.drop_similarity[i]) out += cell(fmt("%.2f", v), 9);
      out += "\n";
    }
    out += "onset-pattern correlation:";
    for (size_t i = 0; i < r.drop_names.size(); ++i)
      for (size_t j = i + 1; j < r.drop_names.size(); ++j)
        out += " " + r.drop_names[i] + "/" + r.drop_names[j] + " " + fmt("%.2f", r.drop_pattern_corr[i][j]);
    out += "\nlast drop over the first's loudest 8 bars: " + fmt("%+.1f LU", r.last_over_first_lu) + "\n\n";
  }
  out += "breakdown, first half: " + fmt("%.1f LU", r.breakdown_lufs_under) + " under the track, share below 100 Hz " +
         fmt("%.1f dB", r.breakdown_low_under_db) + " under the track's\n";
  if (r.limiter_share >= 0)
    out += "limiter (recorded by the master bus): beyond 1 dB " + fmt("%.1f %%", 100 * r.limiter_share) + " of the time, deepest " +
           fmt("%.1f dB", r.limiter_max_db) + "\n";
  else
    out += "limiter: not recorded in this file\n";
  out += "\ntargets:\n";
  for (const MusTarget& t : r.targets) {
    out += "  " + std::string(t.met() ? "ok      " : "MISSED  ") + t.what + ": ";
    out += t.known ? fmt("%.2f", t.value) : std::string("unknown");
    // The open sides set by mus_report are worded here: 3 to 99 prints "at least 3", -120 to -1
    // prints "at most -1", and 1.5 to 3 prints both ends.
    if (t.high >= 99) out += fmt(" (at least %.4g)", t.low);
    else if (t.low <= -99) out += fmt(" (at most %g)", t.high);
    else out += fmt(" (%g", t.low) + fmt(" to %g)", t.high);
    out += "\n";
  }
  return out;
}

// Names, keys and target texts are written without escaping, so they must not contain quotes or
// backslashes.
std::string mus_report_json(const MusReport& r) {
  // JSON has no way to write infinity or NaN, so those become null.
  auto num = [](double v, const char* f = "%.3f") { return std::isfinite(v) ? fmt(f, v) : std::string("null"); };
  // Returns the members without braces, so that a section can put its name and bars in the same
  // object.
  auto figures = [&](const MusFigures& f) {
    std::string s = "\"from_s\": " + num(f.from_s) + ", \"to_s\": " + num(f.to_s);
    // An unmeasured section keeps its keys with null values, so readers find the same shape
    // everywhere.
    for (const Row& row : kRows) s += std::string(", \"") + row.key + "\": " + (f.measured ? num(f.*row.field) : "null");
    return s;
  };
  std::string out = "{\n  \"length_s\": " + num(r.length_s) + ",\n  \"whole\": {" + figures(r.whole) + "},\n  \"sections\": [\n";
  for (size_t i = 0; i < r.sections.size(); ++i) {
    const MusSection& s = mus_sections[i];
    out += "    {\"name\": \"" + std::string(s.name) + "\", \"first_bar\": " + std::to_string(s.first_bar) +
           ", \"bars\": " + num(s.bar_count, "%g") + ", " + figures(r.sections[i]) + "}" +
           (i + 1 < r.sections.size() ? ",\n" : "\n");
  }
  out += "  ],\n  \"drops\": [";
  for (size_t i = 0; i < r.drop_lifts.size(); ++i)
    out += (i ? ", " : "") + std::string("{\"bar\": ") + std::to_string(r.drop_lifts[i].first) +
           ", \"lift_lu\": " + num(r.drop_lifts[i].second) + "}";
  out += "],\n  \"drop_comparison\": {\"names\": [";
  for (size_t i = 0; i < r.drop_names.size(); ++i) out += (i ? ", \"" : "\"") + r.drop_names[i] + "\"";
  auto matrix = [&](const std::vector<std::vector<double>>& m) {
    std::string t = "[";
    for (size_t i = 0; i < m.size(); ++i) {
      t += i ? ", [" : "[";
      for (size_t j = 0; j < m[i].size(); ++j) t += (j ? ", " : "") + num(m[i][j]);
      t += "]";
    }
    return t + "]";
  };
  // Copied into vectors of double because matrix takes only that type.
  std::vector<std::vector<double>> patterns;
  for (const auto& p : r.drop_patterns) patterns.emplace_back(p.begin(), p.end());
  out += "], \"onset_patterns\": " + matrix(patterns) + ", \"onset_correlation\": " + matrix(r.drop_pattern_corr) +
         ", \"bar_similarity\": " + matrix(r.drop_similarity) + ", \"last_over_first_lu\": " + num(r.last_over_first_lu) + "}";
  out += ",\n  \"breakdown_first_half\": {\"lufs_under_track\": " + num(r.breakdown_lufs_under) +
         ", \"low_share_under_track_db\": " + num(r.breakdown_low_under_db) + "},\n";
  // The share is a fraction here, not the percentage of the table, hence the fourth decimal:
  // 0.0321 is 3.21 %.
  out += "  \"limiter\": {\"share_beyond_1db\": " + (r.limiter_share >= 0 ? num(r.limiter_share, "%.4f") : "null") +
         ", \"max_db\": " + (r.limiter_max_db >= 0 ? num(r.limiter_max_db) : "null") + "},\n  \"targets\": [\n";
  for (size_t i = 0; i < r.targets.size(); ++i) {
    const MusTarget& t = r.targets[i];
    out += "    {\"what\": \"" + t.what + "\", \"value\": " + (t.known ? num(t.value) : "null") + ", \"low\": " +
           num(t.low, "%g") + ", \"high\": " + num(t.high, "%g") + ", \"met\": " + (t.met() ? "true" : "false") + "}" +
           (i + 1 < r.targets.size() ? ",\n" : "\n");
  }
  out += std::string("  ],\n  \"all_met\": ") + (r.all_met() ? "true" : "false") + "\n}\n";
  return out;
}

namespace {

// Three bytes a pixel, rows from the top without padding; px must hold w * h * 3 bytes.
struct Image {
  int w, h;
  std::vector<unsigned char> px;
  void set(int x, int y, const unsigned char* c) {
    // Clipping here lets lines and labels run past the edges without checks of their own.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::memcpy(&px[(static_cast<size_t>(y) * w + x) * 3], c, 3);
  }
};

// Text from the easy font's quads, which are axis-aligned rectangles.
void draw_text(Image& img, int x, int y, const std::string& text, const unsigned char* c) {
  // Room for 937 quads of 64 bytes. Being static, the buffer is shared by all calls, so two
  // threads must not draw text at once.
  static char buf[60000];
  const int quads = stb_easy_font_print(static_cast<float>(x), static_cast<float>(y), const_cast<char*>(text.c_str()), nullptr,
                                        buf, sizeof buf);
  for (int q = 0; q < quads; ++q) {
    const float* v = reinterpret_cast<const float*>(buf + q * 64);  // 4 vertices of 16 bytes
    // A vertex is four floats wide, so v[0] and v[8] start the first and third vertices, which are
    // opposite corners of the rectangle.
    const int x0 = static_cast<int>(v[0]), y0 = static_cast<int>(v[1]);
    const int x1 = static_cast<int>(v[8]), y1 = static_cast<int>(v[9]);
    for (int yy = y0; yy < y1; ++yy)
      for (int xx = x0; xx < x1; ++xx) img.set(xx, yy, c);
  }
}

// Blends linearly between five stops. For t = 0.625 the scaled value is 2.5, halfway from the
// third stop to the fourth, giving (205, 80, 77).
void colour_map(double t, unsigned char* c) {
  static const double stops[][3] = {{0, 0, 0}, {40, 12, 95}, {165, 35, 115}, {245, 125, 40}, {255, 250, 205}};
  t = std::clamp(t, 0.0, 1.0) * 4;
  // The cap at 3 keeps i + 1 inside the table when t is 1; f is then 1 and the last stop comes
  // out.
  const int i = std::min(3, static_cast<int>(t));
  const double f = t - i;
  for (int k = 0; k < 3; ++k) c[k] = static_cast<unsigned char>(stops[i][k] + (stops[i + 1][k] - stops[i][k]) * f);
}

}  // namespace

bool mus_spectrogram_png(const MusAnalysis& an, const std::string& path, int width, int height) {
  constexpr int kLeft = 48, kTop = 16, kBottom = 14;
  constexpr double kLoHz = 25, kHiHz = 20000, kFloorDb = 90;
  Image img{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3, 0)};
  const int pw = width - kLeft, ph = height - kTop - kBottom;
  const size_t nseg = an.segments();
  // The margins make the smallest picture 64 by 46 pixels.
  if (pw < 16 || ph < 16 || nseg == 0) {
    std::fprintf(stderr, "music: nothing to draw in \"%s\"\n", path.c_str());
    return false;
  }
  // Taken from whole segments rather than from the frame count, so the time axis agrees with the
  // columns.
  const double length_s = static_cast<double>(nseg) * static_cast<double>(an.seg) / an.rate;
  // Average power per pixel: columns over segments, rows over bins on a
  // log-frequency scale.
  std::vector<double> cell(static_cast<size_t>(pw) * ph, 0.0);
  std::vector<double> col(an.bins);
  // A tiny start value instead of zero keeps the later division valid for silence.
  double top = 1e-30;
  for (int x = 0; x < pw; ++x) {
    // With 1000 segments on 300 columns, column 0 takes segments 0 to 2. With fewer segments than
    // columns, the maximum still gives each column one, and neighbours repeat it.
    const size_t s0 = static_cast<size_t>(x) * nseg / pw, s1 = std::max(s0 + 1, static_cast<size_t>(x + 1) * nseg / pw);
    std::fill(col.begin(), col.end(), 0.0);
    for (size_t s = s0; s < s1 && s < nseg; ++s)
      for (size_t k = 0; k < an.bins; ++k) col[k] += an.spectrum[s * an.bins + k];
    for (int y = 0; y < ph; ++y) {
      // Row 0 touches 20 kHz and the bottom edge is 25 Hz; halfway down is their geometric mean,
      // about 707 Hz.
      const double f1 = kLoHz * std::pow(kHiHz / kLoHz, 1.0 - static_cast<double>(y) / ph);
      const double f0 = kLoHz * std::pow(kHiHz / kLoHz, 1.0 - static_cast<double>(y + 1) / ph);
      size_t k0 = static_cast<size_t>(f0 / an.bin_hz), k1 = static_cast<size_t>(f1 / an.bin_hz);
      // Low rows can be narrower than one bin; they then show the bin they fall in.
      k1 = std::max(k1, k0 + 1);
      double p = 0;
      for (size_t k = k0; k < k1 && k < an.bins; ++k) p += col[k];
      // Dividing by the area covered keeps the wide high-frequency rows from looking brighter just
      // because they add up more bins.
      p /= static_cast<double>((k1 - k0) * (s1 - s0));
      cell[static_cast<size_t>(y) * pw + x] = p;
      top = std::max(top, p);
    }
  }
  unsigned char c[3];
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      // Relative to the strongest cell, which is why colouring waits for a second pass: 0 dB gets
      // the brightest colour, -45 dB the middle, -90 dB and below black.
      const double d = 10 * std::log10(std::max(cell[static_cast<size_t>(y) * pw + x] / top, 1e-30));
      colour_map(1.0 + d / kFloorDb, c);
      img.set(kLeft + x, kTop + y, c);
    }
  const unsigned char white[3] = {255, 255, 255}, grey[3] = {150, 150, 150};
  // Frequency lines and labels.
  for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
    // The inverse of the row mapping above: 20 kHz lands on the top row, and 1 kHz about 45 % of
    // the way down.
    const int y = kTop + static_cast<int>(std::lround((1.0 - std::log(f / kLoHz) / std::log(kHiHz / kLoHz)) * ph));
    // Solid for the four pixels left of the plot as a tick, then one pixel in four, so the picture
    // shows through.
    for (int x = kLeft - 4; x < width; x += (x < kLeft ? 1 : 4)) img.set(x, y, grey);
    draw_text(img, 2, y - 3, f >= 1000 ? fmt("%gk", f / 1000) : fmt("%g", f), grey);
  }
  // Section lines and names.
  for (const MusSection& s : mus_sections) {
    // A section that starts after the audio ends falls beyond the right edge and is clipped.
    const int x = kLeft + static_cast<int>(std::lround(bar_seconds(s.first_bar) / length_s * pw));
    for (int y = 0; y < kTop + ph; ++y) img.set(x, y, white);
    draw_text(img, x + 2, 4, std::string(s.name), white);
  }
  // Time labels every 30 s.
  for (int t = 0; t < length_s; t += 30) {
    const int x = kLeft + static_cast<int>(std::lround(t / length_s * pw));
    for (int y = kTop + ph; y < kTop + ph + 4; ++y) img.set(x, y, grey);
    draw_text(img, x + 2, kTop + ph + 3, std::to_string(t) + " s", grey);
  }
  if (!stbi_write_png(path.c_str(), width, height, 3, img.px.data(), width * 3)) {
    std::fprintf(stderr, "music: cannot write \"%s\"\n", path.c_str());
    return false;
  }
  return true;
}
