// Debug overlay (F1), pause (Space) and the scripted keys that drive them in
// unattended runs.
#include "platform/platform.h"
#include "runtime/datacheck.h"
#include "runtime/debug.h"
#include "runtime/overlay.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <regex>

// Checks the debug overlay at three levels: the text lines built from an OverlayInfo, the pixels
// drawn into a GL context, and the real program driven by scripted keys. The frame time history is
// shared by the whole process, so the tests that use it record enough frames to push out what an
// earlier one left. Pausing is tested first as plain arithmetic on a start time, then end to end,
// where the music clock printed in the log must stand still between the two space keys.
TEST(Overlay, LinesNameTheEntryAndUseOnlyTheGlyphSet) {
  TTimeLine e{8000, 5, 7000, 80, -100, 0, 1, 4, 0};
  OverlayInfo info;
  info.entry = 3;
  info.timeline_entry = &e;
  info.sync = 9234.6f;
  info.clock = 4262;
  info.paused = true;
  info.memory = {{"Timeline entries", 3 * 1048576}, {"part4 particle info", 1048576}};
  std::vector<std::string> lines = overlay_lines(info);
  std::string all;
  for (const std::string& l : lines) {
    all += l + "\n";
    for (char c : l) EXPECT_TRUE(data_glyph_allowed(c)) << "'" << c << "' in " << l;
  }
  // Worked from the values above: e is the sync less the origin, 9234 - 7000 = 2234, with the
  // fraction of 9234.6 cut off, not rounded. The memory total is 3 + 1 = 4 MB, and the 3 MB item
  // reads 3 * 1024 = 3072 kb, its name in lower case.
  for (const char* want : {"sync 9234", "bar 3 beat 2", "music 4.26 s", "paused", "entry 3", "part 5", "start 8000",
                           "origin 7000", "e 2234", "params 80.000  -100.000", "memory 4.00 mb", "3072 kb timeline entries",
                           "1024 kb part4 particle info"})
    EXPECT_NE(all.find(want), std::string::npos) << want << " not in\n" << all;

  // A null entry must give a line of its own instead of being read through.
  info.timeline_entry = nullptr;
  info.paused = false;
  all.clear();
  for (const std::string& l : overlay_lines(info)) all += l + "\n";
  EXPECT_NE(all.find("no timeline entry"), std::string::npos) << all;
  EXPECT_EQ(all.find("paused"), std::string::npos) << all;
}

// Five more values than the history holds go in, so 0 to 4 drop out and the list runs oldest
// first, from 5 to OVERLAY_FRAMES + 4.
TEST(Overlay, FrameTimesKeepTheLastFew) {
  for (int i = 0; i < OVERLAY_FRAMES + 5; i++) overlay_record_frame(static_cast<float>(i));
  std::vector<float> t = overlay_frame_times();
  ASSERT_EQ(t.size(), static_cast<size_t>(OVERLAY_FRAMES));
  EXPECT_EQ(t.front(), 5.0f);
  EXPECT_EQ(t.back(), static_cast<float>(OVERLAY_FRAMES + 4));
}

TEST(Overlay, DrawsPanelAndGraphOverTheFrame) {
  TestGLContext ctx(200, 150);
  ASSERT_TRUE(ctx.ok());
  for (int i = 0; i < OVERLAY_FRAMES; i++) overlay_record_frame(10.0f); // fast frames: green bars
  // On white, the dark panel shows as a drop in red, and an untouched pixel stays at exactly 255.
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  overlay_draw(FrameTime{462, 1000}, false);
  uint8_t top_left[4], right_middle[4], graph[4];
  ctx.pixel(150, 135, top_left);  // the panel, right of the text
  ctx.pixel(190, 75, right_middle); // nothing drawn there
  ctx.pixel(100, 3, graph);       // a frame bar
  EXPECT_LT(top_left[0], 128);
  EXPECT_EQ(right_middle[0], 255);
  EXPECT_GT(graph[1], 200);
  EXPECT_LT(graph[0], 128);
  // Starts as GL_TRUE so that a query that writes nothing fails the test. The overlay has to leave
  // blending off for whatever is drawn next.
  GLboolean blend = GL_TRUE;
  glGetBooleanv(GL_BLEND, &blend);
  EXPECT_FALSE(blend);
}

// Each hold while paused adds the time since the previous hold or toggle: 1000 to 1500 and 1500 to
// 2000 add 500 each, taking start from 100 to 1100.
TEST(Pause, MovesTheStartTimeOnlyWhilePaused) {
  DebugPause p;
  int32_t start = 100;
  pause_hold(p, 900, start);
  EXPECT_EQ(start, 100);
  pause_toggle(p, 1000);
  pause_hold(p, 1500, start);
  pause_hold(p, 2000, start);
  EXPECT_EQ(start, 1100);
  // The toggle is not given start, so this hold has to add the last 200 ms (1100 to 1300) before
  // the pause ends.
  pause_hold(p, 2200, start);
  pause_toggle(p, 2200);
  pause_hold(p, 3000, start);
  EXPECT_EQ(start, 1300);
  EXPECT_FALSE(p.paused);
}

TEST(DebugKeys, ParseTable) {
  struct Case {
    const char* script;
    bool ok;
    size_t count;
  };
  // An empty script and a trailing comma are accepted, while key names are case-sensitive and a
  // negative time is an error. The count of a refused script is not checked.
  const Case cases[] = {{"", true, 0},           {"500:f1", true, 1},        {"3000:space,1000:space,2:home", true, 3},
                        {"500:F1", false, 0},    {"x:space", false, 0},      {"500space", false, 0},
                        {":space", false, 0},    {"-5:space", false, 0},     {"500:space,", true, 1}};
  for (const Case& c : cases) {
    std::vector<DebugKey> keys;
    std::string error;
    EXPECT_EQ(debug_keys_parse(c.script, keys, error), c.ok) << c.script;
    if (c.ok) EXPECT_EQ(keys.size(), c.count) << c.script;
    else EXPECT_FALSE(error.empty()) << c.script;
  }
  std::vector<DebugKey> keys;
  std::string error;
  ASSERT_TRUE(debug_keys_parse("3000:space,1000:f1", keys, error));
  // Keys come out sorted by time, not in script order.
  EXPECT_EQ(keys[0].at_ms, 1000);
  EXPECT_EQ(keys[0].sdl_key, SDLK_F1);
}

TEST(Pause, RealProgramHoldsMusicAndRunningTime) {
  // The space at 3000 has to arrive during the pause, so the key schedule must run on while the
  // music and the running time are held.
  RunResult r = run_program(build_dir() + "/solstara", {"-debug"},
                            {"SOLSTARA_CONFIG=20", "SOLSTARA_RUN_MS=5000", "SOLSTARA_DEBUG_KEYS=300:f1,1000:space,3000:space"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::smatch paused, resumed;
  ASSERT_TRUE(std::regex_search(r.log, paused, std::regex(R"(\[debug\] paused at music clock (\d+))"))) << r.log;
  ASSERT_TRUE(std::regex_search(r.log, resumed, std::regex(R"(\[debug\] resumed at music clock (\d+))"))) << r.log;
  int paused_at = std::stoi(paused[1]), resumed_at = std::stoi(resumed[1]);
  // Shows that the music was really playing; a clock stuck at 0 would pass the equality below.
  EXPECT_GT(paused_at, 500);
  // Two seconds paused: the music stood still.
  EXPECT_EQ(resumed_at, paused_at);
  // The 5 s of running time waited for the pause: the music, which played
  // only while the running time ran, got its 5 s (less what a busy machine
  // may hold it back). Without the wait it would have ended with 3 s.
  std::smatch end;
  ASSERT_TRUE(
      std::regex_search(r.log, end, std::regex(R"(\[debug\] loop ended at music clock (\d+) after \d+ ms)")))
      << r.log;
  EXPECT_GE(std::stoi(end[1]), 4000) << r.log;
}
