// Ctrl-C and SIGTERM stop the real program in every mode: while it loads,
// while a still frame replays its entry, while a capture writes its video
// (which stays playable), and in the frame loop. Headless runs keep flat
// memory.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs the program of a copied bundle and sends it sig once ready() says so.
RunResult run_and_signal(const std::string& dir, const std::vector<std::string>& args, int sig,
                         const std::function<bool()>& ready) {
  RunResult r;
  std::thread t([&] { r = run_program(dir + "/solstara", args, {"SOLSTARA_CONFIG=16", "SOLSTARA_LOG=" + dir + "/log"}); });
  for (int i = 0; i < 2400 && !ready(); i++) sleep_ms(50);
  signal_program(dir + "/solstara", sig);
  t.join();
  return r;
}

} // namespace

TEST(Signals, StopEveryModeAndKeepWhatACaptureWrote) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int sig;
    const char* ready;  // a line in the log, or the output file once it is there
    const char* out;    // the output file, or nullptr
    const char* said;   // the line on stderr, up to the output file's folder
  } cases[] = {
      {"plain run, loading", {}, SIGINT, "[ife] load: ", nullptr, "solstara: stopped by SIGINT (Ctrl-C) while loading\n"},
      // Playing, a signal ends the run as closing the window does: exit code 0.
      {"plain run, playing", {"-debug"}, SIGTERM, "[debug] viewport ", nullptr, "solstara: stopped by SIGTERM while playing\n"},
      {"still frame, replaying", {"--shot", "480000", "--out", "shot.png"}, SIGINT, "[capture] replaying ", "shot.png",
       "solstara: stopped by SIGINT (Ctrl-C) while replaying the entry before the still frame; no picture written to "},
      {"capture, loading", {"--capture", "v.mp4"}, SIGTERM, "[ife] load: ", "v.mp4",
       "solstara: stopped by SIGTERM while loading; no video written to "},
      // A benchmark stopped half way leaves no half-written results.
      {"benchmark", {"--bench", "b.json", "--size", "64x48"}, SIGINT, "b.json", "b.json",
       "solstara: stopped by SIGINT (Ctrl-C) while benchmarking; no results written to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = scratch_dir("signals");
    copy_bundle(dir, true);
    std::vector<std::string> args = c.args;
    for (auto& a : args)
      if (c.out && a == c.out) a = dir + "/" + a;
    RunResult r = run_and_signal(dir, args, c.sig, [&] {
      return c.out && std::string(c.ready) == c.out ? fs::exists(dir + "/" + c.out)
                                                    : read_text(dir + "/log").find(c.ready) != std::string::npos;
    });
    EXPECT_EQ(r.exit_code, c.args.size() == 1 ? 0 : 128 + c.sig) << r.output;
    std::string log = read_text(dir + "/log");
    EXPECT_NE(log.find("[run] stopped by signal " + std::to_string(c.sig)), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_NE(r.output.find(c.said + std::string(c.out ? dir + "/" + c.out + "\n" : "")), std::string::npos) << r.output;
    if (c.out) {
      EXPECT_FALSE(fs::exists(dir + "/" + c.out)) << "nothing written half done";
    }
  }
}

// A capture stopped while it writes frames keeps them as a playable video.
TEST(Signals, AStoppedCaptureIsPlayable) {
  std::string dir = scratch_dir("signals_capture");
  copy_bundle(dir, true);
  std::string mp4 = dir + "/v.mp4";
  RunResult r = run_and_signal(dir, {"--capture", mp4, "--fps", "10", "--size", "160x120", "--to", "100000"}, SIGINT,
                               [&] { return fs::exists(mp4) && fs::file_size(mp4) > 2000; });
  EXPECT_EQ(r.exit_code, 130) << r.output;
  // Said on stderr whatever the log is, with what was kept.
  std::smatch said;
  ASSERT_TRUE(std::regex_search(r.output, said, std::regex("solstara: stopped by SIGINT \\(Ctrl-C\\) while capturing; "
                                                           "(\\d+) frames \\([0-9.]+ s\\) kept in " + mp4 + ", a playable video\n")))
      << r.output;
  EXPECT_GT(std::stoi(said[1]), 0);
  std::string probe = "ffprobe -v error -show_entries format=duration -of csv=p=0 " + mp4;
  FILE* p = popen(probe.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[64] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  ASSERT_GT(n, 0u) << "ffprobe read nothing from " << mp4;
  EXPECT_GT(std::atof(buf), 0.5);
}

// Headless, nothing waits for a shown frame: memory stays flat and the run
// ends on time.
TEST(Headless, PlainRunKeepsFlatMemory) {
  RunResult r = run_program(build_dir() + "/solstara", {"-debug"}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=20000"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::smatch first, end;
  ASSERT_TRUE(std::regex_search(r.log, first, std::regex(R"(resident memory at the first frame: (\d+) MB)"))) << r.log;
  ASSERT_TRUE(std::regex_search(r.log, end, std::regex(R"(resident memory at the end: (\d+) MB)"))) << r.log;
  EXPECT_LT(std::stoi(end[1]) - std::stoi(first[1]), 40) << "MB grown over 20 s";
}
