// The Windows build under Wine, held against the Linux build: the same start
// and log, the same pictures at the golden frames' times, the same answers
// to a missing module or data file. Runs when SOLSTARA_WINDOWS_BUNDLE names
// the Windows bundle (scripts/build-windows.sh --tests makes it; run-tests.sh
// runs these in its Wine section); skipped otherwise.
#include "runtime/timeline.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string windows_bundle() {
  const char* b = std::getenv("SOLSTARA_WINDOWS_BUNDLE");
  return b && *b ? fs::absolute(b).string() : std::string();
}

#define NEEDS_WINDOWS_BUNDLE()                                                                                         \
  if (windows_bundle().empty()) GTEST_SKIP() << "SOLSTARA_WINDOWS_BUNDLE names no Windows bundle"

// A Windows program through scripts/wine-run.sh, on the X server the run
// was given (Wine draws only through X).
RunResult run_windows(const std::string& exe, const std::vector<std::string>& args, std::vector<std::string> env) {
  if (const char* d = std::getenv("DISPLAY"); d && *d) env.push_back(std::string("DISPLAY=") + d);
  std::vector<std::string> all = {exe};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(std::string(SOLSTARA_SOURCE_DIR) + "/scripts/wine-run.sh", all, env, 600);
}

// The lines of a log as both systems have them: Windows ends them with CR LF;
// what names a system's own things is cut to what they share (the module
// file after "cannot open module", the system's error text; the video
// driver after "on"); the extension lines, which tell the GL driver
// apart, are compared apart, and the headless line is left out.
std::vector<std::string> comparable_lines(const std::string& log) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[sys] cannot open module ")) line = "[sys] cannot open module";
    if (line.starts_with("[win] ")) line = line.substr(0, line.rfind(" on "));
    if (line.starts_with("[gl] - ") || line.starts_with("[gl]   - supported DXTC")) continue;
    // The Linux run is headless (offscreen driver) and says so; under Wine
    // the program draws on the X server like a desktop run.
    if (line.starts_with("solstara: playing headless (")) continue;
    out.push_back(line);
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (auto& l : lines) s += l + "\n";
  return s;
}

// A copy of a bundle with one file taken out.
std::string bundle_without(const std::string& from, const std::string& name, const std::string& remove) {
  std::string dir = scratch_dir(name);
  fs::copy(from, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove(dir + "/" + remove);
  return dir;
}

} // namespace

TEST(Wine, PlaysWithTheSameLogAsLinux) {
  NEEDS_WINDOWS_BUNDLE();
  std::vector<std::string> env = {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=3000"};
  RunResult lin = run_program(build_dir() + "/solstara", {}, env);
  RunResult win = run_windows(windows_bundle() + "/solstara.exe", {}, env);
  ASSERT_EQ(lin.exit_code, 0) << lin.output << lin.log;
  EXPECT_EQ(win.exit_code, 0) << win.output << win.log;
  // Every asset loaded, and the frame loop ran.
  EXPECT_NE(win.log.find("[init] --- end"), std::string::npos) << win.log;
  EXPECT_EQ(win.log.find("not found"), std::string::npos) << win.log;
  EXPECT_EQ(joined(comparable_lines(win.log)), joined(comparable_lines(lin.log)));
}

TEST(Wine, StillsMatchTheGoldenFrames) {
  NEEDS_WINDOWS_BUNDLE();
  std::vector<TTimeLine> entries = timeline_parse(read_text(windows_bundle() + "/data/timeline.cfg"));
  ASSERT_FALSE(entries.empty());
  std::string dir = scratch_dir("wine-golden");
  for (auto& [part, t] : golden_shot_times(entries)) {
    std::string name = "part" + std::to_string(part) + ".png";
    RunResult r = run_windows(windows_bundle() + "/solstara.exe",
                              {"--shot", std::to_string(t), "--out", dir + "/" + name, "--size", kGoldenSize}, {});
    ASSERT_EQ(r.exit_code, 0) << name << r.output << r.log;
    EXPECT_EQ(golden_mismatch(dir + "/" + name, golden_dir() + "/" + name), "") << name << " at sync " << t;
  }
}

TEST(Wine, MissingModulesAndDataAnswerAsOnLinux) {
  NEEDS_WINDOWS_BUNDLE();
  struct Case {
    const char* what;
    std::string linux_file, windows_file;
  } cases[] = {
      {"texture loader", "modules/libTL.so", "modules/TL.dll"},
      {"window manager", "modules/libWM.so", "modules/WM.dll"},
      {"timeline", "data/timeline.cfg", "data/timeline.cfg"},
      {"scene", "data/part3.vtl", "data/part3.vtl"},
      {"layer set", "data/frame.ife", "data/frame.ife"},
  };
  std::vector<std::string> env = {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=500"};
  std::string linux_bundle = scratch_dir("wine-linux-bundle");
  copy_bundle(linux_bundle, true);
  for (auto& c : cases) {
    std::string lin_dir = bundle_without(linux_bundle, std::string("wine-lin-") + c.what, c.linux_file);
    std::string win_dir = bundle_without(windows_bundle(), std::string("wine-win-") + c.what, c.windows_file);
    RunResult lin = run_program(lin_dir + "/solstara", {}, env);
    RunResult win = run_windows(win_dir + "/solstara.exe", {}, env);
    EXPECT_EQ(win.exit_code, lin.exit_code) << c.what << "\n" << win.output << win.log;
    EXPECT_EQ(joined(comparable_lines(win.log)), joined(comparable_lines(lin.log))) << c.what;
    // What the program says on its error output, a run-time error's message
    // among it.
    EXPECT_EQ(joined(comparable_lines(win.output)), joined(comparable_lines(lin.output))) << c.what;
  }
}
