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
  // Anything else on the line is an unknown option: the usage, exit code 2.
  struct Case {
    std::vector<std::string> args;
    bool debug;
    int exit_code;
  } cases[] = {{{"-debug"}, true, 0}, {{"-DEBUG"}, false, 2}, {{"x", "-debug"}, false, 2}, {{}, false, 0}};
  for (auto& c : cases) {
    RunResult r = run_program(program(), c.args, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=200"});
    EXPECT_EQ(r.exit_code, c.exit_code);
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

// Started from a folder that holds nothing of the demo: it finds its modules
// and its data beside itself all the same.
TEST(Startup, RunsFromAnyCurrentDirectory) {
  std::string elsewhere = scratch_dir("elsewhere");
  ASSERT_TRUE(fs::is_empty(elsewhere));
  RunResult r = run_program(program(), {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=200"}, 120, elsewhere);
  EXPECT_EQ(r.exit_code, 0) << r.output << r.log;
  EXPECT_NE(r.log.find("[tl] ...loaded."), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("[ife] load: data\\creds.ife"), std::string::npos) << r.log;
}

// --help and --version answer and end before anything starts; an unknown
// option gets the usage on stderr and exit code 2, before anything loads.
TEST(Startup, HelpVersionAndUnknownOptions) {
  std::string version = read_text(std::string(SOLSTARA_SOURCE_DIR) + "/VERSION");
  version = version.substr(0, version.find('\n'));
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exit_code;
    const char* output; // the start of stdout and stderr together
  } cases[] = {
      {"solstara", {"--help"}, 0, "usage: solstara [-debug]"},
      {"solstara", {"-h"}, 0, "usage: solstara [-debug]"},
      {"solstara", {"-debug", "--help"}, 0, "usage: solstara [-debug]"},
      {"solstara", {"--version"}, 0, "solstara "},
      {"solstara", {"--debug"}, 2, "solstara: unknown option --debug\nusage: solstara [-debug]"},
      {"solstara", {"--shto", "1000"}, 2, "solstara: unknown option --shto\nusage: solstara [-debug]"},
      {"solstara", {"--shot", "1e308", "--out", "x.png"}, 2, "solstara: --shot 1e+308 is past the end of the demo"},
      {"vantrel", {"--version"}, 0, "vantrel "},
      {"vantrel", {"--help"}, 0, "usage: vantrel"},
      {"vantrel", {"--nothing"}, 2, "vantrel: unknown command '--nothing'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0]);
    // SOLSTARA_CONFIG unset: reaching the setup would show in the log.
    RunResult r = run_program(build_dir() + "/" + c.program, c.args, {"SOLSTARA_CONFIG"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_EQ(r.output.rfind(c.output, 0), 0u) << r.output;
    EXPECT_EQ(r.log.find("[cfg]"), std::string::npos) << r.log;
    if (c.args[0] == "--version") {
      EXPECT_EQ(r.output, std::string(c.program) + " " + version + "\n");
    }
    if (c.args[0] == "--help" && std::string(c.program) == "solstara") {
      for (const char* word : {"--capture", "--shot", "--bench", "--from", "--to", "--fps", "--size", "SOLSTARA_CONFIG",
                               "SOLSTARA_RUN_MS", "SOLSTARA_LOG", "SOLSTARA_FRAME_PNG", "SOLSTARA_RELOAD_PNG"}) {
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
      }
    }
  }
}

// A relative output path is taken against the current directory at start,
// not the program's folder, and the log names the absolute path written.
TEST(Startup, RelativeOutputPathsFollowTheCurrentDirectory) {
  std::string dir = scratch_dir("relative_out");
  std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  RunResult r = run_program(program(), {"--shot", "1000", "--out", "rel.png", "--size", "64x48"},
                            {"SOLSTARA_LOG=rel.log"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir + "/rel.png"));
  EXPECT_FALSE(std::filesystem::exists(build_dir() + "/rel.png"));
  EXPECT_NE(read_text(dir + "/rel.log").find(" to " + dir + "/rel.png"), std::string::npos);
}

// Without a music file that plays, the demo runs on a clock that keeps real
// time, and says once on stderr that it plays without music.
TEST(Startup, WithoutMusicTheClockKeepsRealTime) {
  struct Case {
    const char* what;
    const char* music; // nullptr: no file
  } cases[] = {{"missing", nullptr}, {"not Ogg Vorbis", "this is no music"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = scratch_dir("no_music");
    copy_bundle(dir, true);
    fs::remove(dir + "/data/music.ogg");
    if (c.music) write_text(dir + "/data/music.ogg", c.music);
    RunResult r = run_program(dir + "/solstara", {"-debug"}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=3000"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::string said = "solstara: data/music.ogg cannot be played; the demo runs without music\n";
    size_t at = r.output.find(said);
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(said, at + 1), std::string::npos) << "said once";
    // 3 s of running time, and the music clock went with it.
    size_t end = r.log.find("[debug] loop ended at music clock ");
    ASSERT_NE(end, std::string::npos) << r.log;
    EXPECT_GE(std::stoi(r.log.substr(end + 34)), 2900) << r.log.substr(end);
  }
}

// A music file shorter than the demo plays and starts again at its end; the
// log says how long it lasts.
TEST(Startup, AShortMusicFileIsNamedInTheLog) {
  std::string dir = scratch_dir("short_music");
  copy_bundle(dir, true);
  fs::resize_file(dir + "/data/music.ogg", 61440);
  RunResult r = run_program(dir + "/solstara", {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=300"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  size_t at = r.log.find("[music] data/music.ogg lasts ");
  ASSERT_NE(at, std::string::npos) << r.log;
  EXPECT_LT(std::stod(r.log.substr(at + 29)), 5.0) << r.log.substr(at);
  EXPECT_NE(r.log.find("less than the 265 s the demo plays: it starts again at its end", at), std::string::npos);
}

// Playing without a display happens only when asked for (SDL_VIDEODRIVER
// offscreen, or a still frame, capture or benchmark) and is said once; no
// display, or one named that does not open, is refused before anything loads.
TEST(Startup, PlaysHeadlessOnlyWhenAsked) {
  int free_display = 69;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(free_display)) ||
         fs::exists("/tmp/.X" + std::to_string(free_display) + "-lock"))
    free_display++;
  std::string wrong = ":" + std::to_string(free_display);
  std::string png = scratch_dir("headless_asked") + "/f.png";
  const std::string headless = "solstara: playing headless (SDL_VIDEODRIVER=offscreen): nothing is shown on a screen\n";
  struct Case {
    const char* what;
    std::vector<std::string> env, args;
    int exit_code;
    std::string said; // on stderr
  } cases[] = {
      {"offscreen named", {}, {}, 0, headless},
      {"no display", {"SDL_VIDEODRIVER"}, {}, 1,
       "solstara: no display to play on (DISPLAY and WAYLAND_DISPLAY are unset); to play without one set "
       "SDL_VIDEODRIVER=offscreen, or make a video with --capture FILE.mp4\n"},
      {"wrong display", {"SDL_VIDEODRIVER", "DISPLAY=" + wrong}, {}, 1,
       "solstara: cannot open the display \"" + wrong + "\" (DISPLAY); to play without one set"},
      {"x11 named, wrong display", {"SDL_VIDEODRIVER=x11", "DISPLAY=" + wrong}, {}, 1,
       "solstara: cannot open the display \"" + wrong + "\" (DISPLAY) with SDL_VIDEODRIVER=x11;"},
      // A driver that cannot give a GL window draws nothing: not a success.
      {"video driver without GL", {"SDL_VIDEODRIVER=dummy"}, {}, 1,
       "solstara: no window with OpenGL could be made (window creation failed: "},
      {"still frame, no display", {"SDL_VIDEODRIVER"}, {"--shot", "100", "--out", png, "--size", "64x48"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = c.env;
    env.push_back("SOLSTARA_CONFIG=16");
    env.push_back("SOLSTARA_RUN_MS=300");
    RunResult r = run_program(program(), c.args, env);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    size_t at = r.output.find(c.said);
    EXPECT_NE(at, std::string::npos) << r.output;
    if (!c.said.empty()) {
      EXPECT_EQ(r.output.find(c.said, at + 1), std::string::npos) << "said once";
    }
    if (c.exit_code == 1) {
      EXPECT_EQ(r.log.find("[ife] load"), std::string::npos) << "refused before loading";
    }
    if (c.args.empty()) continue;
    EXPECT_EQ(r.output.find("playing headless"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(png));
  }
}
