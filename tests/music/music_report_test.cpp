// The measuring side: loudness range, band shares, stereo image, true peak,
// bar levels and the report's targets, on signals whose figures are known.
#include "arrangement.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A stereo signal from a function of (frame, channel).
MusAudio make(double seconds, const std::function<float(size_t, int)>& f) {
  MusAudio a;
  const size_t n = static_cast<size_t>(seconds * MUS_RATE);
  a.left.resize(n);
  a.right.resize(n);
  for (size_t i = 0; i < n; ++i) {
    a.left[i] = f(i, 0);
    a.right[i] = f(i, 1);
  }
  return a;
}

float sine(size_t i, double hz, double amp) { return static_cast<float>(amp * std::sin(2 * kPi * hz * i / MUS_RATE)); }

}  // namespace

TEST(MusicReport, LoudnessAndLevelRangeOfTwoLevels) {
  // The loudness range's reference case: 20 s of a 1 kHz tone at -20 LUFS,
  // then 20 s at -30 LUFS: 10 LU. The 2 s levels split the same way.
  const double a20 = std::pow(10.0, -20.0 / 20), a30 = std::pow(10.0, -30.0 / 20);  // in both channels
  const MusAudio a = make(40, [&](size_t i, int) { return sine(i, 1000, i < 20u * MUS_RATE ? a20 : a30); });
  const MusFigures f = mus_figures(mus_analyse(a), 0, 40);
  EXPECT_NEAR(f.lra, 10.0, 0.3);
  EXPECT_NEAR(f.level_range_db, 10.0, 0.2);
  // Integrated: the quiet half is within 10 LU, so both count.
  EXPECT_NEAR(f.lufs, 10 * std::log10((1 + 0.1) / 2) - 20, 0.2);
  EXPECT_NEAR(f.correlation, 1.0, 1e-6);
}

TEST(MusicReport, BandSharesAndTheSwingOfTheLowShare) {
  // Four tones of known power, one in each band the report names; the low
  // one plays only in every other 2 s window.
  const double tones[][2] = {{60, 0.5}, {250, 0.4}, {3000, 0.3}, {15000, 0.2}};
  const MusAudio a = make(16, [&](size_t i, int) {
    float x = 0;
    for (const auto& t : tones) {
      const bool low_off = t[0] < 100 && (i / (2 * MUS_RATE)) % 2 == 1;
      x += sine(i, t[0], low_off ? 0.5 * t[1] : t[1]);
    }
    return x;
  });
  const MusFigures f = mus_figures(mus_analyse(a), 0, 16);
  const double p60 = (0.25 + 0.0625) / 2, p250 = 0.16, p3k = 0.09, p15k = 0.04;  // mean squares, times two
  const double total = p60 + p250 + p3k + p15k;
  EXPECT_NEAR(f.low_share_db, 10 * std::log10(p60 / total), 0.3);
  EXPECT_NEAR(f.body_share_db, 10 * std::log10(p250 / total), 0.3);
  EXPECT_NEAR(f.presence_share_db, 10 * std::log10(p3k / total), 0.3);
  EXPECT_NEAR(f.air_share_db, 10 * std::log10(p15k / total), 0.3);
  const double loud = 10 * std::log10(0.25 / (0.25 + p250 + p3k + p15k));
  const double quiet = 10 * std::log10(0.0625 / (0.0625 + p250 + p3k + p15k));
  EXPECT_NEAR(f.low_swing_db, loud - quiet, 0.4);
}

TEST(MusicReport, StereoImage) {
  // A common signal with independent noise on each side: correlation
  // 1 / (1 + 0.25), side to mid 0.5 / 4.5.
  MusRng r1 = mus_rng_make(1), r2 = mus_rng_make(2), r3 = mus_rng_make(3);
  MusAudio a;
  for (size_t i = 0; i < 10u * MUS_RATE; ++i) {
    const float common = mus_rng_bipolar(r3);
    a.left.push_back(common + 0.5f * mus_rng_bipolar(r1));
    a.right.push_back(common + 0.5f * mus_rng_bipolar(r2));
  }
  const MusFigures f = mus_figures(mus_analyse(a), 0, 10);
  EXPECT_NEAR(f.correlation, 0.8, 0.01);
  EXPECT_NEAR(f.side_to_mid_db, 10 * std::log10(0.5 / 4.5), 0.1);
}

TEST(MusicReport, TruePeakSeesBetweenTheSamples) {
  // A quarter of the sample rate, 45 degrees off the grid: every sample is at
  // 0.707 of the wave's peak.
  const MusAudio a = make(2, [](size_t i, int) { return static_cast<float>(0.5 * std::sin(kPi / 2 * i + kPi / 4)); });
  const MusFigures f = mus_figures(mus_analyse(a), 0, 2);
  EXPECT_NEAR(mus_sample_peak(a), 0.5 * std::sqrt(0.5), 1e-4);
  EXPECT_NEAR(f.true_peak_db, 20 * std::log10(0.5), 0.2);
}

TEST(MusicReport, BarLevelsFollowTheBars) {
  // A low tone for the first two bars, a high one from then on.
  const double bar_s = mus_beat_to_seconds(MUS_BEATS_PER_BAR);
  const size_t switch_at = static_cast<size_t>(std::llround(2 * bar_s * MUS_RATE));
  const MusAudio a = make(4 * bar_s, [&](size_t i, int) { return i < switch_at ? sine(i, 60, 0.5) : sine(i, 3000, 0.5); });
  const auto bars = mus_bar_levels(mus_analyse(a));
  ASSERT_EQ(bars.size(), 4u);
  for (size_t b = 0; b < 4; ++b) {
    const bool low = b < 2;
    // The analysis window reaches 93 ms across the bar line: a little of
    // the other tone shows.
    EXPECT_GT(bars[b][low ? 0 : 3], bars[b][low ? 3 : 0] + 20) << "bar " << b;
  }
}

TEST(MusicReport, TargetsReadTheMasterTagsAndMissWithoutThem) {
  const MusAudio a = make(mus_beat_to_seconds(mus_arrangement_end_beat()), [](size_t i, int) { return sine(i, 440, 0.3); });
  const MusAnalysis an = mus_analyse(a);
  auto limiter = [](const MusReport& r) {
    for (const MusTarget& t : r.targets)
      if (t.what.find("limiter") != std::string::npos) return t;
    return MusTarget{};
  };
  const MusReport without = mus_report(an, {"TITLE=x"});
  EXPECT_FALSE(limiter(without).known);
  EXPECT_FALSE(limiter(without).met());
  const MusReport with = mus_report(an, {"solstara_limiter_share=0.021", "SOLSTARA_LIMITER_MAX_DB=2.5"});
  EXPECT_DOUBLE_EQ(with.limiter_share, 0.021);
  EXPECT_DOUBLE_EQ(with.limiter_max_db, 2.5);
  EXPECT_TRUE(limiter(with).met());
  EXPECT_FALSE(limiter(mus_report(an, {"SOLSTARA_LIMITER_SHARE=0.09"})).met());
  EXPECT_FALSE(limiter(mus_report(an, {"SOLSTARA_LIMITER_SHARE=lots"})).known);
  // A steady tone has no drops, no breakdown and no swing: the report says so.
  EXPECT_FALSE(with.all_met());
  EXPECT_EQ(with.sections.size(), mus_sections.size());
  for (const auto& [bar, lift] : with.drop_lifts) EXPECT_NEAR(lift, 0.0, 0.1) << bar;
  // The JSON carries the same verdict.
  EXPECT_NE(mus_report_json(with).find("\"all_met\": false"), std::string::npos);
}

TEST(MusicReport, SpectrogramMarksTheSections) {
  const MusAudio a = make(mus_beat_to_seconds(mus_arrangement_end_beat()), [](size_t i, int) { return sine(i, 440, 0.3); });
  const MusAnalysis an = mus_analyse(a);
  const std::string path = testing::TempDir() + "music_spectrogram.png";
  ASSERT_TRUE(mus_spectrogram_png(an, path, 800, 300));
  int w = 0, h = 0, c = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &c, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 300);
  // The line of the section that starts at bar 56, half way down the picture.
  const double at = mus_beat_to_seconds(mus_bar_to_beat(mus_section_find("wire")->first_bar)) /
                    (static_cast<double>(an.segments()) * 0.1);
  const int x = 48 + static_cast<int>(std::lround(at * (800 - 48)));
  const unsigned char* p = px + (150 * w + x) * 3;
  EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255);
  stbi_image_free(px);
  std::remove(path.c_str());
  EXPECT_FALSE(mus_spectrogram_png(an, testing::TempDir() + "no/such/dir/x.png", 800, 300));
}

TEST(MusicReport, AShortFileShowsWhatItLacks) {
  // Ten seconds of the intro: the sections it does not reach have no
  // figures (not zeros), and the length target is missed.
  const MusAudio a = make(10, [](size_t i, int) { return sine(i, 440, 0.3); });
  const MusReport r = mus_report(mus_analyse(a), {});
  ASSERT_EQ(r.sections.size(), mus_sections.size());
  EXPECT_TRUE(r.sections[0].measured);
  EXPECT_FALSE(r.sections[1].measured);
  EXPECT_FALSE(r.targets.front().met());
  EXPECT_NE(r.targets.front().what.find("length"), std::string::npos);
  const std::string json = mus_report_json(r);
  EXPECT_NE(json.find("{\"name\": \"spin\", \"first_bar\": 8, \"bars\": 16, \"from_s\": 14.769, \"to_s\": 44.308, \"lufs\": null"),
            std::string::npos);
  EXPECT_NE(mus_report_table(r).find("      -"), std::string::npos);
}

namespace {

// Clicks (5 ms noise bursts) on the given sixteenths of every bar, over a
// tone; the clicks on odd sixteenths come `late` seconds after the grid.
MusAudio clicks(int bars, const std::vector<std::pair<int, float>>& steps, double tone_hz, double late) {
  const double step_s = mus_beat_to_seconds(0.25);
  MusAudio a = make(mus_beat_to_seconds(mus_bar_to_beat(bars)) + 1, [&](size_t i, int) { return sine(i, tone_hz, 0.05); });
  MusRng r = mus_rng_make(5);
  for (int b = 0; b < bars; ++b)
    for (const auto& [step, amp] : steps) {
      const double t = mus_beat_to_seconds(mus_bar_to_beat(b)) + step * step_s + (step % 2 ? late : 0.0);
      const size_t at = static_cast<size_t>(t * MUS_RATE);
      for (size_t k = 0; k < MUS_RATE / 200; ++k) {
        const float x = amp * std::exp(-static_cast<float>(k) / 60.0f) * mus_rng_bipolar(r);
        a.left[at + k] += x;
        a.right[at + k] += x;
      }
    }
  return a;
}

}  // namespace

TEST(MusicReport, OnsetPatternsFindTheirStepsSwungOrNot) {
  // Quarters with off-beat eighths, against quarters with a 3-3-2 figure
  // whose odd steps are swung 11.5 ms late: each pattern shows its own
  // steps, and the two correlate far less than a pattern with itself.
  const std::vector<std::pair<int, float>> offbeat = {{0, 0.8f}, {2, 0.5f}, {4, 0.8f}, {6, 0.5f},
                                                       {8, 0.8f}, {10, 0.5f}, {12, 0.8f}, {14, 0.5f}};
  const std::vector<std::pair<int, float>> tresillo = {{0, 0.8f}, {3, 0.5f}, {4, 0.8f}, {6, 0.5f},
                                                        {8, 0.8f}, {11, 0.5f}, {12, 0.8f}, {14, 0.5f}};
  const MusAnalysis a = mus_analyse(clicks(4, offbeat, 440, 0.0));
  const MusAnalysis b = mus_analyse(clicks(4, tresillo, 440, 0.0115));
  const auto pa = mus_onset_pattern(a, 0, 4), pb = mus_onset_pattern(b, 0, 4);
  for (int j = 0; j < MUS_STEPS; ++j) {
    const bool in_a = j % 2 == 0, in_b = j % 4 == 0 || j == 3 || j == 6 || j == 11 || j == 14;
    EXPECT_EQ(pa[static_cast<size_t>(j)] > 0.3, in_a) << "step " << j << ": " << pa[static_cast<size_t>(j)];
    EXPECT_EQ(pb[static_cast<size_t>(j)] > 0.3, in_b) << "step " << j << ": " << pb[static_cast<size_t>(j)];
  }
  EXPECT_NEAR(mus_pattern_correlation(pa, pa), 1.0, 1e-9);
  EXPECT_LT(mus_pattern_correlation(pa, pb), 0.6);
  // Bars the track does not reach have no pattern.
  const auto none = mus_onset_pattern(a, 50, 52);
  EXPECT_EQ(*std::max_element(none.begin(), none.end()), 0.0);
  EXPECT_EQ(mus_pattern_correlation(pa, none), 0.0);
}

TEST(MusicReport, BarsOfOneGroupAreMoreAlikeThanBarsOfTwo) {
  // Two "drops" of four bars each, differing in pitch and rhythm: the bars
  // within each are alike, the bars across are not.
  const std::vector<std::pair<int, float>> four = {{0, 0.8f}, {4, 0.8f}, {8, 0.8f}, {12, 0.8f}, {2, 0.4f}, {10, 0.4f}};
  const std::vector<std::pair<int, float>> broken = {{0, 0.8f}, {3, 0.6f}, {6, 0.6f}, {9, 0.4f}, {13, 0.4f}};
  const MusAnalysis x = mus_analyse(clicks(4, four, 440, 0.0)), y = mus_analyse(clicks(4, broken, 330, 0.0));
  std::vector<std::vector<MusBarFeatures>> groups(2);
  for (int b = 0; b < 4; ++b) {
    groups[0].push_back(mus_bar_features(x, b));
    groups[1].push_back(mus_bar_features(y, b));
  }
  // The strongest pitch class: A for 440 Hz, E for 330 Hz.
  const auto& ca = groups[0][0].chroma;
  const auto& cb = groups[1][0].chroma;
  EXPECT_EQ(std::max_element(ca.begin(), ca.end()) - ca.begin(), 9);
  EXPECT_EQ(std::max_element(cb.begin(), cb.end()) - cb.begin(), 4);
  const auto sim = mus_group_similarity(groups, {});
  EXPECT_GT(sim[0][0], 0.8);
  EXPECT_GT(sim[1][1], 0.8);
  EXPECT_LT(sim[0][1], 0.0);
  EXPECT_DOUBLE_EQ(sim[0][1], sim[1][0]);
}
