// The real program on a desktop of its own: an X server with a window
// manager, driven as a person would (xdotool) and looked at with xwininfo.
#include "support/test_support.h"
#include "support/x_desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace {

std::string program() { return build_dir() + "/solstara"; }

// The program running on the desktop until the object ends (or join()).
struct RunOnDesktop {
  RunResult result;
  std::thread thread;
  RunOnDesktop(const TestDesktop& d, std::vector<std::string> args, std::vector<std::string> env) {
    env.push_back("DISPLAY=" + d.display());
    env.push_back("SDL_VIDEODRIVER=x11");
    thread = std::thread([this, args, env] { result = run_program(program(), args, env); });
  }
  RunResult& join() {
    if (thread.joinable()) thread.join();
    return result;
  }
  ~RunOnDesktop() { join(); }
};

} // namespace

// Windowed sizes larger than the desktop (with the window manager's frame)
// are shrunk, keeping their shape; every window's frame lies on the screen.
TEST(Desktop, AWindowNeverOpensPartlyOffScreen) {
  struct Case {
    const char* screen;
    const char* config;
    const char* shrunk; // the log line's start, or nullptr when it fits
    int w, h;           // the client area asked for
  } cases[] = {
      {"1600x900", "34", "[win] 1280x1024 does not fit in a window on the 1600x900 desktop: ", 1280, 1024},
      {"1600x1200", "66", "[win] 1600x1200 does not fit in a window on the 1600x1200 desktop: ", 1600, 1200},
      {"1600x900", "18", nullptr, 1024, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " config " + c.config);
    TestDesktop desk(c.screen, true);
    REQUIRE_DESKTOP(desk);
    RunOnDesktop run(desk, {}, {std::string("SOLSTARA_CONFIG=") + c.config, "SOLSTARA_RUN_MS=60000"});
    std::string id = desk.wait_for_window("Solstara 2006 Invitation - KORVAX", 120);
    ASSERT_FALSE(id.empty()) << run.join().log;
    TestDesktop::Geometry g;
    ASSERT_TRUE(desk.geometry(id, g));
    int sw = std::stoi(c.screen), sh = std::stoi(std::string(c.screen).substr(std::string(c.screen).find('x') + 1));
    EXPECT_GT(g.fh, g.h) << "the window manager framed the window";
    EXPECT_GE(g.fx, 0);
    EXPECT_GE(g.fy, 0);
    EXPECT_LE(g.fx + g.fw, sw);
    EXPECT_LE(g.fy + g.fh, sh);
    if (c.shrunk) {
      EXPECT_LT(g.h, c.h);
      EXPECT_NEAR(static_cast<double>(g.w) / g.h, static_cast<double>(c.w) / c.h, 0.01) << "shape kept";
    } else {
      EXPECT_EQ(g.w, c.w);
      EXPECT_EQ(g.h, c.h);
    }
    desk.run("xdotool windowactivate --sync " + id + " key Escape");
    RunResult& r = run.join();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    if (c.shrunk) {
      EXPECT_NE(r.log.find(c.shrunk), std::string::npos) << r.log;
    }
  }
}

// Losing the X connection (the server gone, the client killed) ends the
// program with a message and exit code 1: no abort from threads still
// running at exit.
TEST(Desktop, LosingTheDisplayEndsCleanly) {
  for (bool kill_server : {true, false}) {
    SCOPED_TRACE(kill_server ? "server gone" : "xkill");
    TestDesktop desk("1024x768", true);
    REQUIRE_DESKTOP(desk);
    RunOnDesktop run(desk, {}, {"SOLSTARA_CONFIG=16", "SOLSTARA_RUN_MS=60000"});
    std::string id = desk.wait_for_window("Solstara 2006 Invitation - KORVAX", 120);
    ASSERT_FALSE(id.empty()) << run.join().log;
    if (kill_server) desk.kill_server();
    else desk.run("xkill -id " + id);
    RunResult& r = run.join();
    EXPECT_EQ(r.exit_code, 1) << r.output;
    // Xlib's own words ("X connection to :87 broken", "XIO: fatal IO error ... on X server \":87\""),
    // naming the display.
    EXPECT_NE(r.output.find(desk.display()), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
  }
}

// Where someone watches, what stops the program is shown in a message box
// as well as on stderr, with the demo's window (full screen or not) gone
// first; the exit code stays the run-time error's. SIGTERM while the box
// waits ends the program at once. A headless run shows no box, even with a
// display at hand, nor does a run told so (SOLSTARA_NO_BOXES=1).
TEST(Desktop, FatalErrorsAreShownInAMessageBox) {
  struct Case {
    const char* what;
    const char* missing; // in data/
    const char* config;
    bool headless;
    const char* no_boxes; // SOLSTARA_NO_BOXES
    const char* close;    // what closes the box: a key, "SIGTERM", or nullptr when none shows
    int exit_code;
  } cases[] = {
      {"windowed, after loading", "timeline.cfg", "16", false, "", "Return", 2},
      {"full screen, first file", "loading.ife", "17", false, "", "Return", 2},
      {"SIGTERM while the box waits", "loading.ife", "16", false, "", "SIGTERM", 128 + SIGTERM},
      {"headless", "loading.ife", "16", true, "", nullptr, 2},
      {"boxes turned off", "loading.ife", "16", false, "1", nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDesktop desk("1024x768", true);
    REQUIRE_DESKTOP(desk);
    std::string dir = scratch_dir("fatal_box");
    copy_bundle(dir, true);
    std::filesystem::remove(dir + "/data/" + std::string(c.missing));
    std::string said = "Runtime error 2 (File not found): data\\" + std::string(c.missing);
    std::vector<std::string> env = {"DISPLAY=" + desk.display(), "SDL_VIDEODRIVER=" + std::string(c.headless ? "offscreen" : "x11"),
                                    std::string("SOLSTARA_CONFIG=") + c.config, std::string("SOLSTARA_NO_BOXES=") + c.no_boxes};
    RunResult r;
    // Loading before the timeline is read takes long on a busy machine.
    std::thread run([&] { r = run_program(dir + "/solstara", {}, env, 300); });
    if (c.close) {
      std::string box = desk.wait_for_window("Solstara 2006 Invitation", 300);
      EXPECT_FALSE(box.empty()) << "no message box";
      EXPECT_EQ(desk.run("xdotool search --name 'Loading'"), "") << "the demo's window stays behind the box";
      if (std::string(c.close) == "SIGTERM") signal_program(dir + "/solstara", SIGTERM);
      else if (!box.empty()) desk.run("xdotool windowactivate --sync " + box + " key " + c.close);
    }
    run.join();
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_NE(r.output.find(said + "\n"), std::string::npos) << r.output;
  }
}
