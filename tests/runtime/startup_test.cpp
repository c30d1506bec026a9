// The real program, run headless: start sequence, failure exits, debug mode.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
std::string program() { return build_dir() + "/solstara"; }

// Positions of the lines in the log, in order; npos when missing or out of order.
bool lines_in_order(const std::string& log, const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (auto& l : lines) {
    size_t at = log.find(l + "\n", pos);
    if (at == std::string::npos) {
      ADD_FAILURE() << "missing after offset " << pos << ": " << l << "\nlog:\n" << log;
      return false;
    }
    pos = at + l.size();
  }
  return true;
}
} // namespace

TEST(Startup, NormalStartLogsSubsystemsThenExtensions) {
  RunResult r = run_program(program(), {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=300"});
  EXPECT_EQ(r.exit_code, 0) << r.output << r.log;
  const std::string sep = "[init] -------------------------";
  EXPECT_TRUE(lines_in_order(r.log, {"[init] --- subsystems", sep, "[init] call : Window manager ...", sep,
                                     "[init] call : GL unit ...", sep, "[init] call : GLU unit ...", sep,
                                     "[init] call : Texture loader ...", "[tl] lib: TL...", "[tl] ...loaded.",
                                     "[init] --- end", "[gl] --- check extensions:"}));
  // Twelve extension lines, then the DXTC line.
  size_t at = r.log.find("[gl] --- check extensions:\n");
  ASSERT_NE(at, std::string::npos);
  std::string rest = r.log.substr(at);
  int ext_lines = 0;
  size_t p = 0;
  while ((p = rest.find("\n[gl] - ", p)) != std::string::npos) {
    ext_lines++;
    p++;
  }
  EXPECT_EQ(ext_lines, 12);
  EXPECT_TRUE(rest.find("[gl]   - supported DXTC modes (") != std::string::npos ||
              rest.find("[gl] DXTC : not available.") != std::string::npos);
}

TEST(Startup, MissingModulesRunTheExitList) {
  struct Case {
    const char* remove;
    std::vector<std::string> expect;
  } cases[] = {
      {"libTL.so",
       {"[tl] ...failed.", "Brisk pixlore loader not found. Please reinstall this software.", "[exit] --- subsystems",
        "[exit] call : Uninit texture loader ...", "[exit] call : Uninit GLU unit ...",
        "[exit] call : Uninit GL unit ...", "[exit] call : Uninit window manager ...",
        "[exit] call : Release base lib ...", "[exit]"}},
      {"libWM.so",
       {"WM not loaded, please reinstall this software.", "[exit] --- subsystems",
        "[exit] call : Uninit texture loader ...", "[exit] call : Uninit GLU unit ...",
        "[exit] call : Uninit GL unit ...", "[exit] call : Uninit window manager ...",
        "[exit] call : Release base lib ...", "[exit]"}},
  };
  for (auto& c : cases) {
    std::string dir = scratch_dir(std::string("missing-") + c.remove);
    copy_bundle(dir, false);
    fs::remove(dir + "/modules/" + c.remove);
    RunResult r = run_program(dir + "/solstara", {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=300"});
    EXPECT_EQ(r.exit_code, 0) << c.remove << r.output;
    EXPECT_TRUE(lines_in_order(r.log, c.expect)) << c.remove;
    EXPECT_EQ(r.log.find("[gl] --- check extensions:"), std::string::npos) << c.remove;
  }
}

TEST(Startup, ModuleWithoutItsEntryPointsCountsAsMissing) {
  std::string dir = scratch_dir("tl-without-symbols");
  copy_bundle(dir, false);
  // Any shared library that is not the texture loader: the window manager.
  fs::copy_file(dir + "/modules/libWM.so", dir + "/modules/libTL.so", fs::copy_options::overwrite_existing);
  RunResult r = run_program(dir + "/solstara", {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=300"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.log.find("[sys] TL: entry point txInit missing"), std::string::npos) << r.log;
  EXPECT_TRUE(lines_in_order(r.log, {"[tl] ...failed.", "[exit] call : Uninit texture loader ...", "[exit]"}));
}

TEST(Startup, ConfigurationZeroEndsBeforeAnyWindow) {
  RunResult r = run_program(program(), {}, {"SOLSTARA_CONFIG=0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.log.find("[init] --- subsystems"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("[win]"), std::string::npos);
  // A cancelled setup, and said so on stderr even with the log in a file.
  EXPECT_NE(r.log.find("[cfg] flags from SOLSTARA_CONFIG: 0 (the setup cancelled)"), std::string::npos) << r.log;
  EXPECT_EQ(r.output, "solstara: setup cancelled (SOLSTARA_CONFIG is 0); nothing is played\n");
}

TEST(Startup, FlagsChooseTheWindowSize) {
  RunResult r = run_program(program(), {}, {"SOLSTARA_CONFIG=72", "SOLSTARA_RUN_MS=200"}); // 8|64
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.log.find("[win] 1600x1200 windowed"), std::string::npos) << r.log;
}

TEST(Startup, DebugModeOnlyWithExactFirstArgument) {
  // Debug mode reports the live memory blocks at exit.
  struct Case {
    std::vector<std::string> args;
    bool debug;
  } cases[] = {{{"-debug"}, true}, {{"-DEBUG"}, false}, {{"x", "-debug"}, false}, {{}, false}};
  for (auto& c : cases) {
    RunResult r = run_program(program(), c.args, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=200"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.log.find("[mem] live blocks by label:") != std::string::npos, c.debug)
        << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(Startup, HeadlessRunEndsByItselfAfterTheRunningTime) {
  auto t0 = std::chrono::steady_clock::now();
  RunResult r = run_program(program(), {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=1500"});
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_GE(s, 1.5);
}

TEST(Startup, RunsFromAnyCurrentDirectory) {
  std::string dir = scratch_dir("elsewhere");
  RunResult r = run_program(program(), {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=200", "PWD=/"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.log.find("[tl] ...loaded."), std::string::npos);
}
