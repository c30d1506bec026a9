// Picture and music change together: wherever the timeline moves on to the
// next section of the arrangement, the built track shows a clear change in
// its sound on that very bar line, not a few bars before or after.
#include "arrangement.h"
#include "runtime/timeline.h"
#include "support/test_support.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// How much the sound changes from bar b - 1 to bar b: the level change
// summed over the six bands, each band held above a floor 50 dB under the
// loudest band of any bar (so a band that is silent on both sides, where
// small changes read as large in dB, counts for nothing).
std::vector<double> bar_changes(const std::vector<std::array<double, MUS_BAR_BANDS>>& bars) {
  double top = -300;
  for (const auto& b : bars)
    for (double v : b) top = std::max(top, v);
  std::vector<double> change(bars.size(), 0.0);
  for (size_t b = 1; b < bars.size(); ++b)
    for (int k = 0; k < MUS_BAR_BANDS; ++k)
      change[b] += std::fabs(std::max(bars[b][k], top - 50) - std::max(bars[b - 1][k], top - 50));
  return change;
}

}  // namespace

TEST(MusicSync, TheMusicChangesOnEverySectionLineOfTheTimeline) {
  const std::string music = build_dir() + "/data/music.ogg";
  const std::vector<TTimeLine> entries = timeline_parse(read_text(build_dir() + "/data/timeline.cfg"));
  ASSERT_FALSE(entries.empty()) << "no timeline in " << build_dir();
  MusAudio audio;
  ASSERT_TRUE(mus_read_ogg(music, audio)) << music;
  const std::vector<double> change = bar_changes(mus_bar_levels(mus_analyse(audio)));

  // The timeline's section changes: entries that start a section other than
  // the one before. Each must start on its section's first bar.
  std::vector<int> lines;
  const MusSection* prev = nullptr;
  for (const TTimeLine& e : entries) {
    const MusSection& s = mus_section_at_beat(e.start / static_cast<double>(MUS_SYNC_PER_BEAT));
    if (&s == prev) continue;
    prev = &s;
    EXPECT_EQ(e.start, mus_section_start_sync(s)) << "the timeline enters " << s.name << " off its first bar";
    if (s.first_bar > 0) lines.push_back(s.first_bar);
  }
  // Every section of the arrangement is one of them.
  EXPECT_EQ(lines.size() + 1, mus_sections.size());
  const std::set<int> line_set(lines.begin(), lines.end());

  for (int bar : lines) {
    ASSERT_LT(static_cast<size_t>(bar) + 1, change.size()) << "the track ends before bar " << bar;
    // The largest change of the bars around it that are not section lines
    // themselves (builds and fills change the sound too, only less).
    double nearby = 0;
    int nearby_bar = bar;
    for (int b = std::max(1, bar - 4); b <= bar + 4 && b < static_cast<int>(change.size()); ++b)
      if (!line_set.count(b) && change[static_cast<size_t>(b)] > nearby) {
        nearby = change[static_cast<size_t>(b)];
        nearby_bar = b;
      }
    const double at = change[static_cast<size_t>(bar)];
    std::printf("bar %3d (%s): change %5.1f dB, largest nearby %5.1f dB at bar %d\n", bar,
                std::string(mus_section_at_beat(mus_bar_to_beat(bar)).name).c_str(), at, nearby, nearby_bar);
    EXPECT_GE(at, 24.0) << "the music hardly changes where the picture does, at bar " << bar;
    EXPECT_GE(at, 0.5 * nearby) << "the music's change near bar " << bar << " comes at bar " << nearby_bar;
  }
}
