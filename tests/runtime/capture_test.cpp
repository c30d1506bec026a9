// Capture: command line, frame timing and the video the real program writes.
#include "runtime/capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {
std::string sh(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}
bool parse(std::vector<std::string> args, CaptureOptions& o, std::string& err) {
  std::vector<char*> argv{const_cast<char*>("solstara")};
  for (auto& a : args) argv.push_back(a.data());
  return capture_parse_args(static_cast<int>(argv.size()), argv.data(), o, err);
}
} // namespace

TEST(Capture, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    CaptureOptions::Mode mode;
    int fps, w, h;
  } cases[] = {
      {{}, true, CaptureOptions::None, 60, 1920, 1080},
      {{"-debug"}, true, CaptureOptions::None, 60, 1920, 1080},
      {{"--capture", "x.mp4"}, true, CaptureOptions::Video, 60, 1920, 1080},
      {{"--capture", "x.mp4", "--fps", "30", "--size", "1280x720"}, true, CaptureOptions::Video, 30, 1280, 720},
      {{"--shot", "1000", "--out", "x.png"}, true, CaptureOptions::Shot, 60, 1024, 768},
      {{"--shot", "1000"}, false, CaptureOptions::Shot, 60, 1024, 768},
      {{"--capture"}, false, CaptureOptions::None, 60, 1920, 1080},
      {{"--capture", "x.mp4", "--fps", "0"}, false, CaptureOptions::Video, 60, 1920, 1080},
      {{"--capture", "x.mp4", "--fps", "29.97"}, false, CaptureOptions::Video, 60, 1920, 1080},
      {{"--capture", "x.mp4", "--size", "1280"}, false, CaptureOptions::Video, 60, 1920, 1080},
      {{"--capture", "x.mp4", "--size", "99999x10"}, false, CaptureOptions::Video, 60, 1920, 1080},
      {{"--capture", "x.mp4", "--from", "8000", "--to", "4000"}, false, CaptureOptions::Video, 60, 1920, 1080},
  };
  for (auto& c : cases) {
    CaptureOptions o;
    std::string err;
    bool ok = parse(c.args, o, err);
    std::string label = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 2 ? " " + c.args[2] : "");
    EXPECT_EQ(ok, c.ok) << label << " " << err;
    if (ok) {
      EXPECT_EQ(o.mode, c.mode) << label;
      EXPECT_EQ(o.fps, c.fps) << label;
      EXPECT_EQ(o.width, c.w) << label;
      EXPECT_EQ(o.height, c.h) << label;
    } else {
      EXPECT_FALSE(err.empty()) << label;
    }
  }
}

TEST(Capture, FramesAndSamplesAreExact) {
  EXPECT_DOUBLE_EQ(capture_frame_ms(3, 60), 50.0);
  EXPECT_EQ(capture_sample_of_frame(1, 60), 735);
  EXPECT_EQ(capture_sample_of_frame(1, 30), 1470);
  EXPECT_EQ(capture_sample_of_frame(7, 24), 12862); // floor(7 * 44100 / 24) = floor(12862.5)
  EXPECT_EQ(capture_frame_at_or_after(0, 60), 0);
  EXPECT_EQ(capture_frame_at_or_after(50, 60), 3);
  EXPECT_EQ(capture_frame_at_or_after(50.1, 60), 4);
  // Consecutive frames share no sample and leave none out.
  for (int fps : {24, 25, 30, 50, 60})
    for (int64_t k = 0; k < 500; k++)
      EXPECT_LE(capture_sample_of_frame(k, fps), capture_sample_of_frame(k + 1, fps));
  EXPECT_EQ(capture_sample_of_frame(60 * 265, 60), 44100 * 265);
}

TEST(Capture, PictureIsFourByThreeWithBars) {
  struct Case {
    int w, h, x, y, vw, vh;
  } cases[] = {
      {1920, 1080, 240, 0, 1440, 1080},
      {1024, 768, 0, 0, 1024, 768},
      {1280, 1024, 0, 32, 1280, 960},
      {1280, 720, 160, 0, 960, 720},
  };
  for (auto& c : cases) {
    int x, y, vw, vh;
    capture_viewport(c.w, c.h, x, y, vw, vh);
    EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(vw, c.vw) << c.w << "x" << c.h;
    EXPECT_EQ(vh, c.vh) << c.w << "x" << c.h;
  }
}

TEST(Capture, VideoLastsTheRangeAndRepeatsExactly) {
  std::string dir = scratch_dir("capture-video");
  std::vector<std::string> sums;
  for (int i = 0; i < 2; i++) {
    std::string out = dir + "/c" + std::to_string(i) + ".mp4";
    // 8000 units of sync time at 30 fps: 3692.3 ms, frames 0..110 (111 frames).
    RunResult r = run_program(build_dir() + "/solstara", {"--capture", out, "--to", "8000", "--fps", "30", "--size", "320x240"}, {});
    ASSERT_EQ(r.exit_code, 0) << r.output << r.log;
    std::string frames = sh("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " + out);
    EXPECT_EQ(std::stoi(frames), 111);
    std::string dur = sh("ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 " + out);
    EXPECT_NEAR(std::stod(dur), 111.0 / 30, 0.05);
    sums.push_back(sh("ffmpeg -v error -i " + out + " -map 0:v -f md5 -"));
  }
  EXPECT_EQ(sums[0], sums[1]);
  EXPECT_NE(sums[0].find("MD5="), std::string::npos);
}
