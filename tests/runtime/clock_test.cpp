// The frame loop's arithmetic: flags, music clock, sync time, labels, title.
#include "parts/part_trench.h"
#include "parts/parts.h"
#include "runtime/frame.h"
#include "runtime/runtime.h"
#include "runtime/clock.h"
#include "runtime/window.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Calls the frame loop's calculations directly with fixed numbers, without opening a window or
// playing music. The stream's byte position gives a clock in whole milliseconds, the clock gives
// the sync time and the beat label, and the debug title joins these into one text. Seeking goes
// the other way, from keys to new times and from times to bytes. The jitter tables are the shared
// state here: globals filled from a random sequence that has to be reset before each fill to
// repeat.
TEST(Clock, ResolutionLargestBitWins) {
  struct Case {
    uint32_t flags;
    bool any;
    uint16_t w, h;
  } cases[] = {
      {8, true, 800, 600},      {16, true, 1024, 768},       {32, true, 1280, 1024},
      {64, true, 1600, 1200},   {8 | 64, true, 1600, 1200},  {8 | 16 | 1, true, 1024, 768},
      {1 | 2 | 4, false, 0, 0},
  };
  for (auto& c : cases) {
    uint16_t w = 0, h = 0;
    EXPECT_EQ(runtime_resolution(c.flags, w, h), c.any) << c.flags;
    EXPECT_EQ(w, c.w) << c.flags;
    EXPECT_EQ(h, c.h) << c.flags;
  }
}

TEST(Clock, DebugOnlyAsExactFirstArgument) {
  // Writable arrays, because argv is an array of char* and string literals are const.
  char prog[] = "solstara", dbg[] = "-debug", caps[] = "-DEBUG", other[] = "x";
  char* a1[] = {prog, dbg};
  char* a2[] = {prog, caps};
  char* a3[] = {prog, other, dbg};
  char* a4[] = {prog};
  EXPECT_TRUE(runtime_debug_arg(2, a1));
  EXPECT_FALSE(runtime_debug_arg(2, a2));
  EXPECT_FALSE(runtime_debug_arg(3, a3));
  EXPECT_FALSE(runtime_debug_arg(1, a4));
}

TEST(Clock, MusicClockRoundsHalvesToEven) {
  EXPECT_EQ(clock_from_position(0), 0u);
  EXPECT_EQ(clock_from_position(176), 1u);   // 0.9977
  EXPECT_EQ(clock_from_position(88), 0u);    // 0.4988
  EXPECT_EQ(clock_from_position(441), 2u);   // 2.5 -> 2
  EXPECT_EQ(clock_from_position(1323), 8u);  // 7.5 -> 8
  EXPECT_EQ(clock_from_position(176400), 1000u);
  EXPECT_EQ(clock_from_position(4294967295u), 24347887u);
}

// At 130 beats a minute, 1 ms is 130 / 60 = 2.1667 thousandths of a beat: 12345 ms give 26747.5.
TEST(Clock, SyncTimeCountsThousandthsOfABeat) {
  float s = clock_sync_time(12345);
  EXPECT_NEAR(s, 26747.5f, 0.01f);
  EXPECT_EQ(static_cast<int32_t>(std::trunc(s)), 26747);
  EXPECT_NEAR(clock_sync_time(461538), 999999.0f, 1.0f);
}

// A frame's time from the stream (whole ms, the sync time from them) and from
// an exact time (capture's frames fall between whole ms: the sync time keeps
// the fraction the clock rounds away).
TEST(Clock, FrameTimeFromThePositionOrAnExactTime) {
  FrameTime p = clock_at_position(441); // 2.5 ms -> 2
  EXPECT_EQ(p.clock, 2u);
  // Taken from the rounded clock: 2 ms give 4.33, where the exact 2.5 ms would give 5.42.
  EXPECT_EQ(p.sync, clock_sync_time(2));
  struct Case {
    double ms;
    uint32_t clock;
    double sync;
  } cases[] = {{0, 0, 0}, {1000.0 / 60, 17, 36.1111}, {1000.4, 1000, 2167.5334}, {264999.6, 265000, 574165.8}};
  for (const Case& c : cases) {
    FrameTime f = clock_at_ms(c.ms);
    EXPECT_EQ(f.clock, c.clock) << c.ms;
    // The tolerance tells the two ways apart: 16.667 ms give 36.11, while the rounded 17 would
    // give 36.83.
    EXPECT_NEAR(f.sync, c.sync, 0.05) << c.ms; // floats lie 1/16 apart up there
  }
}

TEST(Clock, SeekBytes) {
  EXPECT_EQ(clock_seek_bytes(1000), 176400);
  EXPECT_EQ(clock_seek_bytes(0), 0);
  // The result is signed, since a jump back from the first second asks for a time before 0.
  EXPECT_EQ(clock_seek_bytes(-500), -88200);
}

TEST(Clock, BeatLabelCyclesEveryQuarter) {
  // tick = clock * 520 / 60000: 115.38 ms per tick.
  EXPECT_STREQ(clock_beat_label(0), " BEAT -----");
  // Each clock is the first whole millisecond of its tick: 116 * 520 / 60000 = 1.005, tick 1,
  // while 115 would still be tick 0. Tick 4 wraps round to BEAT.
  EXPECT_STREQ(clock_beat_label(116), " ---- TICK2");
  EXPECT_STREQ(clock_beat_label(231), " ---- TICK3");
  EXPECT_STREQ(clock_beat_label(347), " ---- TICK4");
  EXPECT_STREQ(clock_beat_label(462), " BEAT -----");
}

TEST(Clock, SeekKeysMoveTheMusicAndTheEndOfTheRun) {
  // start moves against the seek: right takes the music from 10000 to 11000 and start from 1000 to
  // 0. Both keys in one frame count from the same clock, so they leave two seeks and an unchanged
  // start.
  struct Case {
    const char* what;
    std::vector<int> keys;
    uint32_t clock;
    int32_t start;
    std::vector<int64_t> seeks;
    int32_t start_after;
  } cases[] = {
      {"right", {VK_RIGHT}, 10000, 1000, {11000}, 0},
      {"left", {VK_LEFT}, 10000, 1000, {9000}, 2000},
      {"left in the first second", {VK_LEFT}, 500, 19600, {-500, 0}, 20000},
      {"home", {VK_HOME}, 10000, 1000, {0}, 20000},
      {"page down", {VK_NEXT}, 10000, 1000, {15000}, -4000},
      {"page up", {VK_PRIOR}, 10000, 1000, {5000}, 6000},
      {"page up early", {VK_PRIOR}, 3000, 17000, {-2000, 0}, 20000},
      {"right and left in one frame", {VK_RIGHT, VK_LEFT}, 10000, 1000, {11000, 9000}, 1000},
      {"no key", {}, 10000, 1000, {}, 1000},
  };
  for (const Case& c : cases) {
    bool keys[256] = {};
    for (int k : c.keys) keys[k] = true;
    int32_t start = c.start;
    std::vector<int64_t> seeks;
    // start becomes the 20000 passed here on home, and also when a jump lands before 0; such a
    // jump adds a second seek, to 0.
    runtime_seek_keys(keys, c.clock, 20000, start, seeks);
    EXPECT_EQ(seeks, c.seeks) << c.what;
    EXPECT_EQ(start, c.start_after) << c.what;
  }
}

TEST(Clock, FpsTextHasTwoDecimals) {
  EXPECT_EQ(runtime_fps_text(12, 200), "60.00");
  // 7 frames in 301 ms are 7 * 1000 / 301 = 23.256, rounded to 23.26.
  EXPECT_EQ(runtime_fps_text(7, 301), "23.26");
  EXPECT_EQ(runtime_fps_text(1000, 200), "5000.00");
}

TEST(Clock, DebugTitleByteForByte) {
  std::string t = runtime_debug_title("Solstara 2006 Invitation - KORVAX", clock_beat_label(12345), "59.94", 12345,
                                      clock_sync_time(12345), -3);
  // The sync time is shown in rounded thousands: 26747.5 becomes 27, not 26.
  EXPECT_EQ(t, "Solstara 2006 Invitation - KORVAX /  ---- TICK3 FPS : [59.94] TIME : [12345] SYNCTIME : [27]*1k "
               "DESYNC : [-3] ");
}

TEST(Clock, DebugTitleAccumulatesAndIsCutAt255WhileClockIsZero) {
  std::string t;
  // Each call appends 67 characters to the title it is given, so the fourth passes 255. The cut
  // takes the end and leaves the first piece whole.
  for (int i = 0; i < 10; i++) t = runtime_debug_title(t, clock_beat_label(0), "0", 0, 0.0f, 0);
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t.substr(0, 14), " /  BEAT -----");
}

TEST(Clock, JitterTablesAreTheSameEveryRunAndInRange) {
  sys_random_reset();
  parts_fill_jitter();
  // The first fill is copied because the second writes into the same global tables.
  float first_coarse[501], first_fine[501];
  std::copy(jitter_coarse, jitter_coarse + 501, first_coarse);
  std::copy(jitter_fine, jitter_fine + 501, first_fine);
  sys_random_reset();
  parts_fill_jitter();
  int distinct = 0;
  for (int i = 0; i <= 500; i++) {
    EXPECT_GE(jitter_coarse[i], -62.5f);
    EXPECT_LE(jitter_coarse[i], 62.375f);
    // Coarse values are multiples of 1/8 and fine ones of 1/16; floats hold these exactly, so
    // comparing with == is sound.
    EXPECT_EQ(jitter_coarse[i] * 8, std::round(jitter_coarse[i] * 8));
    EXPECT_GE(jitter_fine[i], -31.25f);
    EXPECT_LE(jitter_fine[i], 31.1875f);
    EXPECT_EQ(jitter_fine[i] * 16, std::round(jitter_fine[i] * 16));
    EXPECT_EQ(jitter_coarse[i], first_coarse[i]);
    EXPECT_EQ(jitter_fine[i], first_fine[i]);
    // Neighbours may be equal by chance, so the test asks for more than 400 changes among the 500
    // pairs, not for all of them.
    if (i > 0 && jitter_coarse[i] != jitter_coarse[i - 1]) distinct++;
  }
  EXPECT_GT(distinct, 400); // random, not constant
}
