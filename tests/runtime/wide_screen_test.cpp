// Aspect-correct full screen (configuration bit 128): the desktop mode, and
// the 4:3 picture centred with black bars, seen in frames the real program
// draws.
#include "TL/tl_decode.h"
#include "runtime/window.h"
#include "support/test_support.h"
#include "support/x_desktop.h"

#include <gtest/gtest.h>

namespace {

// A decoded PNG with the brightness of a pixel (rows in any order: the
// checks below are symmetric top to bottom).
struct Picture {
  txBitmap* b = nullptr;
  std::string error;
  explicit Picture(const std::string& path) { b = tl_load_file(path.c_str(), error); }
  ~Picture() { tl_free(&b); }
  int width() const { return b->width; }
  int height() const { return b->height; }
  int brightness(int x, int y) const {
    int bpp = b->depth / 8;
    const uint8_t* p = b->images[0] + (static_cast<size_t>(y) * b->width + x) * bpp;
    return p[0] + p[1] + p[2];
  }
  // Non-black pixels in columns [x0, x1).
  int lit(int x0, int x1) const {
    int n = 0;
    for (int y = 0; y < height(); y++)
      for (int x = x0; x < x1; x++) n += brightness(x, y) > 24;
    return n;
  }
};

// Checks a 4:3 picture w wide at x centred in a frame: black outside, drawn
// up to both inner edges. The opening is dark at its sides, so what is drawn
// there is the frame's border lines, which run the picture's whole width: a
// picture too wide lights the bars, one too narrow leaves the strips inside
// its edges black.
void expect_bars(const Picture& p, int x, int w) {
  ASSERT_GT(x, 0);
  EXPECT_EQ(p.lit(0, x), 0) << "left bar";
  EXPECT_EQ(p.lit(x + w, p.width()), 0) << "right bar";
  EXPECT_GT(p.lit(x, x + 16), 16) << "picture at the left edge";
  EXPECT_GT(p.lit(x + w - 16, x + w), 16) << "picture at the right edge";
}

std::string program() { return build_dir() + "/solstara"; }

} // namespace

TEST(Aspect, FlagUsesTheDesktopModeAndOnlyWithFullScreen) {
  struct Case {
    const char* config;
    bool desktop;
  };
  const Case cases[] = {{"145", true}, {"17", false}, {"144", false}}; // 1|128|16, 1|16, 128|16
  for (const Case& c : cases) {
    RunResult r = run_program(program(), {"-debug"}, {std::string("SOLSTARA_CONFIG=") + c.config, "SOLSTARA_RUN_MS=800"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.log.find("full screen in the desktop mode") != std::string::npos, c.desktop) << c.config << r.log;
    EXPECT_EQ(r.log.find("[win] keep 4:3: picture") != std::string::npos, c.desktop) << c.config;
    // The offscreen driver's desktop is 1024 x 768, itself 4:3: the whole of it.
    EXPECT_NE(r.log.find("[debug] viewport 0 0 1024 768 of 1024x768"), std::string::npos) << c.config << r.log;
  }
}

TEST(Aspect, WideDesktopShowsTheFirstFrameWithBars) {
  TestDesktop x("1600x900");
  REQUIRE_DESKTOP(x);
  std::string png = scratch_dir("aspect_wide") + "/first.png";
  RunResult r = run_program(program(), {"-debug"},
                            {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SOLSTARA_CONFIG=145",
                             "SOLSTARA_RUN_MS=1500", "SOLSTARA_FRAME_PNG=" + png});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.log.find("[win] keep 4:3: picture 1200x900 at 200,0 of 1600x900"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("[debug] viewport 200 0 1200 900 of 1600x900"), std::string::npos) << r.log;
  Picture p(png);
  ASSERT_NE(p.b, nullptr) << p.error << "\n" << r.log;
  ASSERT_EQ(p.width(), 1600);
  ASSERT_EQ(p.height(), 900);
  expect_bars(p, 200, 1200);
}

TEST(Aspect, WideShotHasBarsOf240) {
  std::string png = scratch_dir("aspect_shot") + "/shot.png";
  RunResult r = run_program(program(), {"--shot", "2000", "--out", png, "--size", "1920x1080"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  Picture p(png);
  ASSERT_NE(p.b, nullptr) << p.error;
  ASSERT_EQ(p.width(), 1920);
  expect_bars(p, 240, 1440);
}

// Full screen at a size the display has no mode for (Xvfb offers only its
// own): the run carries on in the display's mode and says so. Offscreen,
// which takes any mode, has no such line.
TEST(FullScreen, AModeTheDisplayRefusesIsLoggedAndTheRunGoesOn) {
  TestDesktop x("640x480");
  REQUIRE_DESKTOP(x);
  RunResult r = run_program(program(), {},
                            {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SOLSTARA_CONFIG=65", "SOLSTARA_RUN_MS=800"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.log.find("[win] the display refused 1600x1200 and stays at 640x480; the window is 640x480"),
            std::string::npos)
      << r.log;
  RunResult o = run_program(program(), {}, {"SOLSTARA_CONFIG=65", "SOLSTARA_RUN_MS=800"});
  ASSERT_EQ(o.exit_code, 0) << o.output;
  EXPECT_NE(o.log.find("[win] 1600x1200 full screen on offscreen"), std::string::npos) << o.log;
  EXPECT_EQ(o.log.find("[win] the display refused"), std::string::npos) << o.log;
}
