// What fuzzing the timeline parser turned up: the sort made count passes over
// the neighbours, so a timeline of 40000 lines in falling order (760 KB) took
// longer than the fuzzer's 5 s limit, and a larger one stalled the start for
// minutes. The sort is now an n log n stable sort; these cases pin down that
// it orders exactly as the passes did.
#include "runtime/timeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::string entry(int start, int part, int origin) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-9s%6d %2d %7d", "x", start, part, origin);
  return buf;
}

// The order the file format prescribes, done the prescribed way: count
// passes, swapping neighbours only when the left start is strictly greater.
void passes(std::vector<TTimeLine>& e) {
  const size_t n = e.size();
  for (size_t pass = 0; pass < n; pass++)
    for (size_t i = 0; i + 1 < n; i++)
      if (e[i].start > e[i + 1].start) std::swap(e[i], e[i + 1]);
}

} // namespace

TEST(TimelineFuzzRegression, SortMatchesTheNeighbourPassesOnRandomTimelines) {
  std::mt19937 rng(2006);
  for (int round = 0; round < 20; round++) {
    // Few distinct starts, so that many entries share one and their file
    // order (kept in origin) is what tells the sorts apart.
    const int n = 1 + static_cast<int>(rng() % 400);
    std::string text;
    std::vector<TTimeLine> want;
    for (int i = 0; i < n; i++) {
      int start = static_cast<int>(rng() % 9) * 1000 - 2000;
      text += entry(start, 1 + static_cast<int>(rng() % 16), i) + (i % 3 ? "\n" : "\r\n");
      want.push_back(TTimeLine{start, 0, i, 0, 0, 0, 0, 0, 0});
    }
    passes(want);
    std::vector<TTimeLine> got = timeline_parse(text);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
      ASSERT_EQ(got[i].start, want[i].start) << "round " << round << ", entry " << i;
      ASSERT_EQ(got[i].origin, want[i].origin) << "round " << round << ", entry " << i;
    }
  }
}

// The fuzzer's case: 40000 entries in falling order, in pairs of equal starts.
TEST(TimelineFuzzRegression, LongTimelineInFallingOrder) {
  const int n = 40000;
  std::string text;
  for (int i = 0; i < n; i++) text += entry((n - i) / 2, 1, i) + "\n";
  std::vector<TTimeLine> v = timeline_parse(text);
  ASSERT_EQ(v.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    // Each entry still carries its own line's start (origin is the line's index).
    const int start = v[i].start, origin = v[i].origin;
    ASSERT_EQ(start, (n - origin) / 2) << i;
    if (i > 0) {
      ASSERT_LE(v[i - 1].start, start) << i;
      if (v[i - 1].start == start) {
        ASSERT_LT(v[i - 1].origin, origin) << i; // file order kept
      }
    }
  }
  EXPECT_EQ(v.front().start, 0);
  EXPECT_EQ(v.back().start, n / 2);
}
