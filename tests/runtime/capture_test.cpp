// Capture: command line, frame timing and the video the real program writes.
#include "platform/platform.h"
#include "runtime/capture.h"
#include "runtime/clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
      // Options it does not know, and "-debug" anywhere but first.
      {{"--shot", "1000", "--out", "x.png", "--sise", "640x480"}, false, CaptureOptions::Shot, 60, 1024, 768},
      {{"--shot", "1000", "--out", "x.png", "-debug"}, false, CaptureOptions::Shot, 60, 1024, 768},
      {{"-debug", "--shot", "1000", "--out", "x.png"}, true, CaptureOptions::Shot, 60, 1024, 768},
      // Times the demo never reaches (its end: 265 s, sync 574166.7).
      {{"--shot", "1e308", "--out", "x.png"}, false, CaptureOptions::Shot, 60, 1024, 768},
      {{"--shot", "574167", "--out", "x.png"}, false, CaptureOptions::Shot, 60, 1024, 768},
      {{"--shot", "574166", "--out", "x.png"}, true, CaptureOptions::Shot, 60, 1024, 768},
      {{"--capture", "x.mp4", "--from", "600000"}, false, CaptureOptions::Video, 60, 1920, 1080},
      {{"--capture", "x.mp4", "--to", "600000"}, false, CaptureOptions::Video, 60, 1920, 1080},
      // Output paths that cannot be written.
      {{"--shot", "1000", "--out", "/nonexistent-folder/x.png"}, false, CaptureOptions::Shot, 60, 1024, 768},
      {{"--shot", "1000", "--out", "/tmp"}, false, CaptureOptions::Shot, 60, 1024, 768},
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

// A time just past the end is refused with the end itself, not a rounding
// of it that reads as the value refused.
TEST(Capture, PastTheEndNamesTheEnd) {
  for (const char* opt : {"--to", "--from"}) {
    CaptureOptions o;
    std::string err;
    ASSERT_FALSE(parse({"--capture", "x.mp4", opt, "574167"}, o, err)) << opt;
    EXPECT_EQ(err, std::string(opt) + " 574167 is past the end of the demo (sync 574166.67)");
  }
}

// Smooth edges: in a video by default, in a shot only when asked (the
// golden frames are drawn as is); the benchmark draws as the window does.
TEST(Capture, SupersampleDefaultsAndValues) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int supersample;
    bool edges = false;
  } cases[] = {
      {{"--capture", "x.mp4"}, true, 2},
      {{"--capture", "x.mp4", "--supersample", "1"}, true, 1},
      {{"--capture", "x.mp4", "--edges"}, true, 1, true},
      {{"--capture", "x.mp4", "--supersample", "1", "--edges"}, true, 1, true},
      {{"--capture", "x.mp4", "--edges", "--supersample", "2"}, false, 0},
      {{"--shot", "1000", "--out", "x.png", "--edges"}, false, 0},
      {{"--bench", "x.json", "--edges"}, false, 0},
      {{"--shot", "1000", "--out", "x.png"}, true, 1},
      {{"--shot", "1000", "--out", "x.png", "--supersample", "2"}, true, 2},
      {{"--bench", "x.json"}, true, 1},
      {{"--bench", "x.json", "--supersample", "2"}, false, 0},
      {{"--capture", "x.mp4", "--supersample", "3"}, false, 0},
      {{"--capture", "x.mp4", "--supersample", "0"}, false, 0},
      {{"--capture", "x.mp4", "--supersample"}, false, 0},
  };
  for (auto& c : cases) {
    CaptureOptions o;
    std::string err;
    std::string label = c.args[0] + " " + c.args.back();
    EXPECT_EQ(parse(c.args, o, err), c.ok) << label << " " << err;
    if (c.ok) EXPECT_EQ(o.supersample, c.supersample) << label;
    if (c.ok) EXPECT_EQ(o.edges, c.edges) << label;
  }
}

// The edge filter: a slanted edge between black and white (a staircase one
// pixel high and eight long) gets grey steps along its run, and only there;
// flat areas and the outermost pixels stay as they were.
TEST(Capture, EdgeFilterSmoothsStaircasesOnly) {
  const int w = 48, h = 12;
  std::vector<uint8_t> in(w * h * 4), out(in.size());
  auto at = [&](std::vector<uint8_t>& p, int x, int y) { return &p[(y * w + x) * 4]; };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t v = y * 8 > x + 16 ? 255 : 0; // white below a line of slope 1/8
      uint8_t* p = at(in, x, y);
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  capture_smooth_edges(in.data(), out.data(), w, h);
  int grey = 0, changed_far = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t *a = at(in, x, y), *b = at(out, x, y);
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        EXPECT_EQ(0, std::memcmp(a, b, 4)) << x << "," << y;
        continue;
      }
      bool near_edge = false;
      for (int dy = -1; dy <= 1; dy++) near_edge |= at(in, x, y + dy)[0] != a[0];
      if (b[0] != a[0]) (near_edge ? grey : changed_far)++;
      EXPECT_EQ(b[0], b[1]);
      EXPECT_EQ(b[3], 255);
    }
  EXPECT_EQ(changed_far, 0);
  // Most of the edge's pixels on the rows either side are blended.
  EXPECT_GT(grey, w / 2);
  // A flat picture goes through unchanged.
  std::vector<uint8_t> flat(w * h * 4, 90), flat_out(flat.size());
  capture_smooth_edges(flat.data(), flat_out.data(), w, h);
  EXPECT_EQ(flat, flat_out);
}

// Paths a person gives are taken against the current directory, whatever
// folder the program works in afterwards.
TEST(Capture, OutputPathsAreMadeAbsolute) {
  CaptureOptions o;
  std::string err;
  ASSERT_TRUE(parse({"--shot", "1000", "--out", "rel.png"}, o, err)) << err;
  EXPECT_EQ(o.out, std::filesystem::current_path().string() + "/rel.png");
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

// A benchmark that starts inside the timeline skips the entries before it;
// what it writes is still one JSON document, its first entry the one playing
// at the start.
TEST(Capture, BenchmarkFromInsideTheTimelineWritesValidJson) {
  std::string out = scratch_dir("bench-from") + "/b.json";
  RunResult r = run_program(build_dir() + "/solstara",
                            {"--bench", out, "--size", "64x48", "--fps", "2", "--from", "100000", "--to", "108000"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.log;
  std::string read = sh("python3 -c 'import json,sys; e=json.load(open(sys.argv[1]))[\"entries\"]; "
                        "print(len(e) > 0 and e[0][\"start\"] <= 100000 < (e[1][\"start\"] if len(e) > 1 else 1e9))' " +
                        out + " 2>&1");
  EXPECT_EQ(read, "True\n") << read_text(out);
}

namespace {
std::vector<int16_t> decode_s16(const std::string& file) {
  std::string raw = sh("ffmpeg -v error -i " + file + " -map 0:a -f s16le -ac 2 -ar 44100 -");
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  return s;
}

// The lag (in samples) at which b best matches a around offset `at`, and how well.
void best_lag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t at, int span, int& lag, double& corr) {
  const size_t n = 22050;
  corr = -2;
  lag = 0;
  for (int l = -span; l <= span; l++) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; i++) {
      long ia = static_cast<long>(at + i), ib = ia + l;
      if (ib < 0 || static_cast<size_t>(ib) * 2 + 1 >= b.size() || static_cast<size_t>(ia) * 2 + 1 >= a.size()) continue;
      double x = a[ia * 2] + a[ia * 2 + 1], y = b[ib * 2] + b[ib * 2 + 1];
      ab += x * y, aa += x * x, bb += y * y;
    }
    double c = ab / std::sqrt(aa * bb + 1e-9);
    if (c > corr) corr = c, lag = l;
  }
}
} // namespace

TEST(Capture, SoundIsTheMusicFromTheRangesFirstSampleAndStaysInStep) {
  std::string music = build_dir() + "/data/music.ogg";
  if (!std::filesystem::exists(music)) GTEST_SKIP() << "no generated music in " << build_dir();
  std::string out = scratch_dir("capture-sound") + "/s.mp4";
  // From the trench: 96000 units of sync time is 44307.7 ms; frame 1330 at 30 fps is the first.
  RunResult r = run_program(build_dir() + "/solstara",
                            {"--capture", out, "--from", "96000", "--to", "104000", "--fps", "30", "--size", "64x48"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.log;
  const int64_t k0 = 1330, k1 = capture_frame_at_or_after(clock_sync_to_ms(104000), 30);
  const int64_t s0 = capture_sample_of_frame(k0, 30), s1 = capture_sample_of_frame(k1, 30);
  std::vector<int16_t> captured = decode_s16(out), whole = decode_s16(music);
  ASSERT_GT(whole.size(), static_cast<size_t>(s1) * 2);
  std::vector<int16_t> expected(whole.begin() + s0 * 2, whole.begin() + s1 * 2);
  // The same length within one frame of sound.
  EXPECT_NEAR(static_cast<double>(captured.size() / 2), static_cast<double>(s1 - s0), 44100.0 / 30);
  // In step at the start and at the end of the range.
  for (size_t at : {size_t(0), static_cast<size_t>(s1 - s0) - 30000}) {
    int lag = 0;
    double corr = 0;
    best_lag(captured, expected, at, 1200, lag, corr);
    EXPECT_LE(std::abs(lag), 2) << "at sample " << at;
    EXPECT_GT(corr, 0.95) << "at sample " << at;
  }
}

// A video that starts inside a timeline entry shows its first frame as the
// whole demo would: the entry replayed first, the trench's exhaust particles
// already flying. The still frame at the same time does the same, so the two
// differ only by the video's compression.
TEST(Capture, VideoStartingInsideAnEntryShowsItsParticles) {
  std::string dir = scratch_dir("capture-preroll");
  std::string video = dir + "/v.mp4", still = dir + "/s.png", frame = dir + "/f.png";
  // Frame 1524 at 30 fps (50800 ms) is the first at or after sync 110000.
  RunResult r = run_program(build_dir() + "/solstara",
                            {"--capture", video, "--from", "110000", "--to", "110100", "--fps", "30", "--size", "320x240",
                             "--supersample", "1"},
                            {});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.log;
  // Just before the frame's time: particles move a step a frame, and the
  // still's replay then has the same frames as the video's.
  const double sync = 50800 / 0.461538462 - 0.01;
  r = run_program(build_dir() + "/solstara", {"--shot", std::to_string(sync), "--out", still, "--size", "320x240"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.log;
  sh("ffmpeg -v error -y -i " + video + " -frames:v 1 " + frame);
  TestPicture a, b;
  ASSERT_TRUE(load_picture(still, a)) << still;
  ASSERT_TRUE(load_picture(frame, b)) << frame;
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  double sum = 0;
  size_t far = 0, pixels = static_cast<size_t>(a.w) * a.h;
  for (size_t i = 0; i < pixels * 3; i++) {
    int d = std::abs(a.px[i] - b.px[i]);
    sum += d;
    far += d > 48;
  }
  EXPECT_LT(sum / (pixels * 3), 4.0);
  EXPECT_LT(far, pixels / 200) << "particles missing or misplaced";
}

// A video is drawn at twice its size and filtered down: its frame (kept
// lossless) is, pixel for pixel, the mean of each 2 x 2 of the still frame
// drawn as is at twice the size (a few particle pixels apart, as in the test
// above).
TEST(Capture, VideoIsDrawnAtTwiceItsSizeAndFilteredDown) {
  std::string dir = scratch_dir("capture-supersample");
  std::string video = dir + "/v.nut", still = dir + "/s.png", frame = dir + "/f.png";
  RunResult r = run_program(build_dir() + "/solstara",
                            {"--capture", video, "--from", "110000", "--to", "110100", "--fps", "30", "--size", "320x240"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.log;
  EXPECT_NE(r.log.find("[capture] drawn at 640x480, filtered down to 320x240"), std::string::npos) << r.log;
  const double sync = 50800 / 0.461538462 - 0.01; // as in the test above
  r = run_program(build_dir() + "/solstara", {"--shot", std::to_string(sync), "--out", still, "--size", "640x480"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.log;
  sh("ffmpeg -v error -y -i " + video + " -frames:v 1 " + frame);
  TestPicture big, small;
  ASSERT_TRUE(load_picture(still, big)) << still;
  ASSERT_TRUE(load_picture(frame, small)) << frame;
  ASSERT_EQ(small.w, 320);
  ASSERT_EQ(small.h, 240);
  ASSERT_EQ(big.w, 640);
  size_t off = 0;
  size_t edges = 0; // pixels the filter blends: neither of the 2 x 2 alike
  for (int y = 0; y < small.h; y++)
    for (int x = 0; x < small.w; x++)
      for (int c = 0; c < 3; c++) {
        int a = big.at(2 * x, 2 * y)[c], b = big.at(2 * x + 1, 2 * y)[c];
        int d = big.at(2 * x, 2 * y + 1)[c], e = big.at(2 * x + 1, 2 * y + 1)[c];
        double mean = (a + b + d + e) / 4.0;
        off += std::abs(small.at(x, y)[c] - mean) > 2;
        edges += std::max({a, b, d, e}) - std::min({a, b, d, e}) > 64;
      }
  EXPECT_LT(off, static_cast<size_t>(small.w * small.h / 1000));
  EXPECT_GT(edges, 100u) << "a picture with edges to smooth";
}
