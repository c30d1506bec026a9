// The arrangement table, the score built on it, and whole-render properties.
#include "arrangement.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

TEST(MusicArrangement, SectionsStartOnBarLinesAndCoverTheMusic) {
  double expected_start = 0;
  for (size_t i = 0; i < mus_sections.size(); ++i) {
    const MusSection& s = mus_sections[i];
    EXPECT_EQ(mus_section_start_beat(s), expected_start) << s.name;
    EXPECT_EQ(mus_section_start_sync(s) % MUS_SYNC_PER_BAR, 0) << s.name;
    EXPECT_EQ(mus_section_start_sync(s), s.first_bar * 4000) << s.name;
    EXPECT_GT(s.bar_count, 0) << s.name;
    // Only the last section may end inside a bar.
    if (i + 1 < mus_sections.size()) {
      EXPECT_EQ(s.bar_count, std::floor(s.bar_count)) << s.name;
    }
    expected_start = mus_section_end_beat(s);
  }
  EXPECT_GE(expected_start, 574.0);
  EXPECT_EQ(mus_section_end_sync(mus_sections.back()), 574000);
  EXPECT_NEAR(mus_beat_to_seconds(MUS_BEATS_PER_BAR), 1.846, 0.001);
}

TEST(MusicArrangement, NamesAndPartsAreUsable) {
  std::set<std::string_view> names;
  std::set<int> parts;
  for (const MusSection& s : mus_sections) {
    EXPECT_TRUE(names.insert(s.name).second) << "duplicate " << s.name;
    EXPECT_EQ(mus_section_find(s.name), &s);
    ASSERT_GE(s.part_count, 1) << s.name;
    ASSERT_LE(s.part_count, 3) << s.name;
    for (int i = 0; i < s.part_count; ++i) {
      EXPECT_GE(s.parts[static_cast<size_t>(i)], 1) << s.name;
      EXPECT_LE(s.parts[static_cast<size_t>(i)], 16) << s.name;
      parts.insert(s.parts[static_cast<size_t>(i)]);
    }
  }
  // All fifteen demo parts play: 1-3 and 5-16.
  EXPECT_EQ(parts.size(), 15u);
  EXPECT_EQ(parts.count(4), 0u);
  EXPECT_EQ(mus_section_find("nowhere"), nullptr);
  EXPECT_EQ(mus_section_at_beat(0).name, "intro");
  EXPECT_EQ(mus_section_at_beat(mus_bar_to_beat(78)).name, "burst");
  EXPECT_EQ(mus_section_at_beat(mus_bar_to_beat(78) - 0.001).name, "wire");
  // Built at compile time: usable from any C++ code without linking.
  static_assert(mus_section_find("burst")->first_bar == 78);
  static_assert(mus_bar_to_sync(82) == 328000);
}

TEST(MusicScore, FollowsTheArrangement) {
  const MusScore score = mus_score_build();
  ASSERT_FALSE(score.tracks.empty());
  EXPECT_EQ(score.end_beat, mus_arrangement_end_beat());
  EXPECT_GE(mus_beat_to_seconds(score.length_beat), 265.0);
  const MusTrack* kick = nullptr;
  const MusTrack* lead = nullptr;
  const double ms = MUS_BPM / 60.0 / 1000.0;  // one millisecond in beats
  const double six_ms = 6 * ms, swing = 0.025;  // 55 % swing: 11.5 ms
  for (const MusTrack& t : score.tracks) {
    ASSERT_NE(t.instrument, nullptr) << t.name;
    // The kick sits on the sixteenth grid; the other drums within a few
    // milliseconds of it (the hats and the shaker of its swung version),
    // the players of everything else a few milliseconds early or late,
    // never more, and not all on time.
    const bool drum = t.instrument->kind == MusKind::drum;
    const bool swung = t.name == "hat" || t.name == "shaker";
    size_t off_grid = 0;
    std::set<float> velocities;
    for (const MusNote& n : t.notes) {
      ASSERT_GE(n.beat, 0.0) << t.name;
      ASSERT_LT(n.beat, score.end_beat) << t.name;
      ASSERT_GT(n.length, 0.0) << t.name;
      const double grid = std::round(n.beat * 4) / 4;
      if (t.name == "kick" || t.name == "punch") {  // the punch is the kick's front
        ASSERT_EQ(n.beat, grid) << t.name << " at beat " << n.beat;
      } else if (swung && std::fabs(n.beat - grid) > 5 * ms) {
        // Swung: the second sixteenth of an eighth, late.
        const double step = std::floor(n.beat * 4) / 4;
        EXPECT_EQ(std::llround(step * 4) % 2, 1) << t.name << " at beat " << n.beat;
        ASSERT_NEAR(n.beat, step + swing, 2 * ms + 1e-9) << t.name << " at beat " << n.beat;
        off_grid++;
        velocities.insert(n.velocity);
        continue;
      } else if (drum) {
        ASSERT_LE(std::fabs(n.beat - grid), 5 * ms + 1e-9) << t.name << " at beat " << n.beat;
      }
      ASSERT_LE(std::fabs(n.beat - grid), six_ms + 1e-9) << t.name << " at beat " << n.beat;
      off_grid += n.beat != grid;
      velocities.insert(n.velocity);
      ASSERT_GE(n.pitch, 24.0f) << t.name;
      ASSERT_LE(n.pitch, 108.0f) << t.name;
    }
    if (t.notes.size() > 20 && t.name != "riser" && t.name != "kick" && t.name != "punch" && t.name != "crash") {
      EXPECT_GT(off_grid, t.notes.size() / 2) << t.name;
    }
    // No machine-gun velocities: a pattern's repeats differ a little.
    if (t.notes.size() > 20) {
      EXPECT_GT(velocities.size(), t.notes.size() / 2) << t.name;
    }
    if (t.name == "kick") kick = &t;
    if (t.name == "lead") lead = &t;
  }
  ASSERT_NE(kick, nullptr);
  ASSERT_NE(lead, nullptr);
  // No drums in the intro; the kick enters exactly where "spin" starts.
  EXPECT_EQ(kick->notes.front().beat, mus_section_start_beat(*mus_section_find("spin")));
  // The lead enters with the first drop.
  EXPECT_NEAR(lead->notes.front().beat, mus_section_start_beat(*mus_section_find("trench")), six_ms);
  // The ending resolves on the tonic: the last lead note is an A.
  EXPECT_EQ(static_cast<int>(lead->notes.back().pitch) % 12, 9);
}

TEST(MusicScore, MelodyLines) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<float> pitches;
    double end;
  };
  const Case cases[] = {
      {"A4:4 C#5:2 Bb3:2", true, {69, 73, 58}, 2.0},
      {"-:4 E5:12", true, {76}, 4.0},
      {"  G5:1   ", true, {79}, 0.25},
      {"H4:2", false, {}, 0},
      {"A4", false, {}, 0},
      {"A4:x", false, {}, 0},
      {"A:2", false, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<MusNote> notes;
    double end = -1;
    EXPECT_EQ(mus_melody_parse(c.text, 0.0, 1.0f, notes, &end), c.ok) << c.text;
    if (!c.ok) continue;
    ASSERT_EQ(notes.size(), c.pitches.size()) << c.text;
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].pitch, c.pitches[i]) << c.text;
    EXPECT_DOUBLE_EQ(end, c.end) << c.text;
  }
}

TEST(MusicRender, SectionIsDeterministicWhateverTheThreads) {
  const MusScore score = mus_score_build();
  const MusSection& s = *mus_section_find("burst");
  MusRenderOptions opt;
  opt.from_beat = mus_section_start_beat(s);
  opt.to_beat = opt.from_beat + 8;  // two bars: drums, bass, pad, arp, impact
  opt.threads = 2;
  const MusAudio a = mus_render(score, opt);
  const MusAudio b = mus_render(score, opt);
  opt.threads = 1;
  const MusAudio c = mus_render(score, opt);
  ASSERT_EQ(a.frames(), static_cast<size_t>(std::llround(8 * 60.0 / MUS_BPM * MUS_RATE)));
  EXPECT_TRUE(a.left == b.left && a.right == b.right);
  EXPECT_TRUE(a.left == c.left && a.right == c.right);
  // Not silence, and a stereo picture.
  EXPECT_GT(mus_sample_peak(a), 0.1f);
  double side = 0, mid = 0;
  for (size_t i = 0; i < a.frames(); ++i) {
    side += (a.left[i] - a.right[i]) * (a.left[i] - a.right[i]);
    mid += (a.left[i] + a.right[i]) * (a.left[i] + a.right[i]);
  }
  EXPECT_GT(side, mid * 0.01);
  // The same bytes through dither, for the same seed.
  EXPECT_EQ(mus_dither16(a, 2006), mus_dither16(b, 2006));
}

TEST(MusicRender, OnlyOneTrackRendersThatTrack) {
  const MusScore score = mus_score_build();
  MusRenderOptions opt;
  opt.from_beat = mus_bar_to_beat(mus_section_find("trench")->first_bar);
  opt.to_beat = opt.from_beat + 4;
  opt.only = "kick";
  const MusAudio kick = mus_render(score, opt);
  opt.only = "nothing of that name";
  const MusAudio none = mus_render(score, opt);
  EXPECT_GT(mus_sample_peak(kick), 0.1f);
  EXPECT_EQ(mus_sample_peak(none), 0.0f);
  // A kick: its first beat's energy sits low. Compare a 150 Hz low-pass of it
  // with the whole.
  MusSvf f;
  mus_svf_set(f, 150.0f, 0.0f, MUS_RATE);
  double low = 0, all = 0;
  for (size_t i = 0; i < kick.frames(); ++i) {
    const float y = mus_svf_step(f, MusFilter::lowpass, kick.left[i]);
    low += y * y;
    all += kick.left[i] * kick.left[i];
  }
  EXPECT_GT(low, 0.5 * all);
}

namespace {

// Renders one track (or all, with an empty name) over [from, to) beats.
MusAudio render(const MusScore& score, const std::string& only, double from, double to) {
  MusRenderOptions opt;
  opt.only = only;
  opt.from_beat = from;
  opt.to_beat = to;
  return mus_render(score, opt);
}

double rms_db(const MusAudio& a, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to && i < a.frames(); ++i) s += a.left[i] * a.left[i] + a.right[i] * a.right[i];
  return 10 * std::log10(std::max(s / (2.0 * static_cast<double>(to - from)), 1e-20));
}

size_t frame_of_beat(double beat) { return static_cast<size_t>(mus_beat_to_seconds(beat) * MUS_RATE); }

}  // namespace

TEST(MusicScore, KickSettlesOnTheKeysRoot) {
  // The body of the first kick of a drop, after its pitch sweep and before
  // the next kick: an A at 55 Hz in A minor; a B in the last drop, which is
  // in B minor.
  const MusScore score = mus_score_build();
  const struct {
    const char* section;
    double hz;
  } cases[] = {{"trench", 55.0}, {"posters", 55.0}, {"night", 61.74}};
  for (const auto& c : cases) {
    const double a = mus_section_start_beat(*mus_section_find(c.section));
    const MusAudio k = render(score, "kick", a, a + 1);
    const size_t from = static_cast<size_t>(0.15 * MUS_RATE), to = static_cast<size_t>(0.40 * MUS_RATE);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from; i + 1 < to; ++i)
      if (k.left[i] < 0 && k.left[i + 1] >= 0) {
        const double at = static_cast<double>(i) + k.left[i] / (k.left[i] - k.left[i + 1]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    ASSERT_GT(crossings, 5) << c.section;
    EXPECT_NEAR((crossings - 1) / ((last - first) / MUS_RATE), c.hz, 1.5) << c.section;
  }
}

TEST(MusicScore, FilterSweepsStayInTheirSections) {
  // The pluck doubles the hook in the last pass of the first drop; a filter
  // sweep the breakdown gives it later must not muffle it there.
  const MusScore score = mus_score_build();
  const MusSection& trench = *mus_section_find("trench");
  const double a = mus_section_end_beat(trench) - 32;
  const MusAudio p = render(score, "pluck", a, a + 16);
  double high = 0, all = 0;
  MusSvf f;
  mus_svf_set(f, 1500.0f, 0.0f, MUS_RATE);
  for (size_t i = 0; i < p.frames(); ++i) {
    const float h = mus_svf_step(f, MusFilter::highpass, p.left[i]);
    high += h * h;
    all += p.left[i] * p.left[i];
  }
  ASSERT_GT(all, 0.0);
  // Open it keeps about -15 dB of its power above 1.5 kHz; behind the
  // breakdown's 700 Hz start it had -20.6.
  EXPECT_GT(10 * std::log10(high / all), -18.0);
  // And every track's curves are open outside the beats they were written for.
  for (const MusTrack& t : score.tracks) {
    if (!t.lowpass.points.empty()) {
      EXPECT_GE(t.lowpass.points.front().second, 18000.0f) << t.name;
    }
  }
}

TEST(MusicScore, LastChordFadesOutByTheEnd) {
  // The final chord is held (not released early) until the master fades it
  // over the last bar and a half; the demo stops at the arrangement's end,
  // so the sound must be gone by then, not cut while it rings.
  const MusScore score = mus_score_build();
  const double end = score.end_beat, from = end - 18;
  const MusAudio a = render(score, "", from, score.length_beat);
  const double held = rms_db(a, frame_of_beat(4), frame_of_beat(8));
  const double before_fade = rms_db(a, frame_of_beat(end - from - 8), frame_of_beat(end - from - 6));
  const double last_tenth = rms_db(a, frame_of_beat(end - from) - MUS_RATE / 10, frame_of_beat(end - from));
  const double tail = rms_db(a, a.frames() - MUS_RATE / 5, a.frames());
  std::printf("last chord: %.1f dB held, %.1f dB before the fade, %.1f dB in the arrangement's last 0.1 s, "
              "%.1f dB in the file's last 0.2 s\n", held, before_fade, last_tenth, tail);
  EXPECT_GT(before_fade, held - 12);  // a held chord fades a little by itself
  EXPECT_LT(last_tenth, held - 30);
  EXPECT_LT(tail, held - 40);
}

TEST(MusicScore, TheDropsKeepFourOnTheFloorAndDifferElsewhere) {
  // The picture pulses on the beat in the drops: a kick on every beat. The
  // rest of the rhythm is each drop's own: no two share their rim, hat and
  // bass onsets.
  const MusScore score = mus_score_build();
  auto track = [&](const char* name) -> const MusTrack& {
    for (const MusTrack& t : score.tracks)
      if (t.name == name) return t;
    ADD_FAILURE() << "no track " << name;
    return score.tracks.front();
  };
  auto steps = [&](const MusTrack& t, const MusSection& s) {
    std::set<int> out;  // sixteenths of the bar where the track plays
    for (const MusNote& n : t.notes)
      if (n.beat >= mus_section_start_beat(s) && n.beat < mus_section_end_beat(s))
        out.insert(static_cast<int>(std::floor(n.beat * 4 + 0.2)) % 16);
    return out;
  };
  std::vector<std::set<int>> bass_rhythms;
  for (const MusSection& s : mus_sections) {
    if (s.role != MusRole::drop) continue;
    std::set<double> kicks;
    for (const MusNote& n : track("kick").notes) kicks.insert(n.beat);
    for (double b = mus_section_start_beat(s); b < mus_section_end_beat(s); b += 1)
      EXPECT_TRUE(kicks.count(b)) << s.name << ": no kick on beat " << b;
    bass_rhythms.push_back(steps(track("bass"), s));
  }
  ASSERT_EQ(bass_rhythms.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = i + 1; j < 3; ++j) EXPECT_NE(bass_rhythms[i], bass_rhythms[j]) << "drops " << i << " and " << j;
}

TEST(MusicScore, PitchMovesSomewhere) {
  // Glides in the bass and the lead, risers that bend up, falls that bend
  // down.
  const MusScore score = mus_score_build();
  std::map<std::string, std::pair<int, int>> moves;  // slides, bends up/down
  for (const MusTrack& t : score.tracks)
    for (const MusNote& n : t.notes) {
      if (n.slide != 0) ++moves[t.name].first;
      if (n.bend != 0) moves[t.name].second += n.bend > 0 ? 1 : -1;
    }
  EXPECT_GT(moves["bass"].first, 10);
  EXPECT_GT(moves["lead"].first, 5);
  EXPECT_GE(moves["risesaw"].second, 2);
  EXPECT_LE(moves["fall"].second, -3);
}

TEST(MusicRender, ThePumpDucksDeeperAndLonger) {
  // A held tone ducked by one kick: with the pump at 1.8 and a release of
  // 0.4 s it is pushed further down and is still down 200 ms on, where the
  // default side-chain (0.22 s) has all but let go.
  MusScore score;
  score.bpm = MUS_BPM;
  score.length_beat = 2;
  MusTrack kick, pad;
  kick.name = "kick";
  kick.instrument = mus_instrument_find("kick");
  kick.gain = 0;  // only its timing counts
  kick.notes.push_back({0.5, 0.25, 60, 1.0f});
  pad.name = "pad";
  pad.instrument = mus_instrument_find("bell");
  pad.duck = 0.5f;
  pad.notes.push_back({0.0, 2.0, 69, 1.0f});
  score.tracks = {kick, pad};
  score.duck_track = 0;
  auto level_after_kick = [&](double ms) {
    const MusAudio a = mus_render(score, MusRenderOptions{});
    const size_t at = static_cast<size_t>((0.5 * 60.0 / MUS_BPM + ms / 1000) * MUS_RATE);
    double p = 0;
    for (size_t i = at; i < at + 441; ++i) p += a.left[i] * a.left[i];
    return 10 * std::log10(p / 441 + 1e-20);
  };
  const double plain_20 = level_after_kick(20), plain_200 = level_after_kick(200);
  score.pump.points = {{0.0, 1.8f}};
  score.pump_release.points = {{0.0, 0.4f}};
  const double pumped_20 = level_after_kick(20), pumped_200 = level_after_kick(200);
  std::printf("20 ms after the kick: %.1f dB plain, %.1f pumped; 200 ms: %.1f, %.1f\n", plain_20, pumped_20, plain_200,
              pumped_200);
  EXPECT_LT(pumped_20, plain_20 - 6);  // down by 0.5 * 1.8 against 0.5
  EXPECT_LT(pumped_200, plain_200 - 1.5);
}

TEST(MusicScore, TheFirstTwoDropsShareNoChordAndTheWireHasABassByBar60) {
  // Each bar's pad chord as a set of pitch classes: the second drop shares
  // one chord with the first at most (G: the dominant of its C minor, the
  // seventh degree of the trench's A minor). The breakdown's bass is back
  // four bars in.
  const MusScore score = mus_score_build();
  auto chords_of = [&](const MusSection& s) {
    std::map<int, std::set<int>> bars;
    for (const MusTrack& t : score.tracks)
      if (t.name == "pad")
        for (const MusNote& n : t.notes)
          if (n.beat >= mus_section_start_beat(s) - 0.1 && n.beat < mus_section_end_beat(s) - 0.1)
            bars[static_cast<int>(std::lround(n.beat)) / 4].insert(static_cast<int>(std::lround(n.pitch)) % 12);
    std::set<std::set<int>> out;
    for (const auto& [bar, pcs] : bars) out.insert(pcs);
    return out;
  };
  const auto trench = chords_of(*mus_section_find("trench")), posters = chords_of(*mus_section_find("posters"));
  EXPECT_GE(trench.size(), 3u);
  EXPECT_GE(posters.size(), 3u);
  size_t shared = 0;
  for (const auto& c : posters) shared += trench.count(c);
  EXPECT_LE(shared, 1u) << "the posters play the trench's chords";
  // And a key of their own: notes the trench's chords never play.
  std::set<int> trench_pcs, own;
  for (const auto& c : trench) trench_pcs.insert(c.begin(), c.end());
  for (const auto& c : posters)
    for (int pc : c)
      if (!trench_pcs.count(pc)) own.insert(pc);
  EXPECT_GE(own.size(), 3u) << "the posters' chords stay inside the trench's scale";
  const MusSection& wire = *mus_section_find("wire");
  std::set<float> pitches;
  for (const MusTrack& t : score.tracks)
    if (t.name == "bass")
      for (const MusNote& n : t.notes)
        if (n.beat >= mus_section_start_beat(wire) && n.beat < mus_bar_to_beat(wire.first_bar + 5)) pitches.insert(n.pitch);
  EXPECT_GE(pitches.size(), 3u) << "the wire city's bass does not move by its fifth bar";
}
