// An X server of the test's own (Xvfb), optionally with a window manager
// (openbox), ended with the object: a desktop for the real program.
#pragma once
#include <string>
#include <sys/types.h>

class TestDesktop {
public:
  // size as "1600x900"; with_wm starts a window manager that frames windows.
  explicit TestDesktop(const char* size, bool with_wm = false);
  ~TestDesktop();
  bool ok() const { return ok_; }
  // Xvfb (and openbox when asked for) are on the machine.
  bool installed() const { return installed_; }
  // Why a desktop whose programs are installed did not come up.
  const std::string& problem() const { return problem_; }
  // ":87" and the like, for DISPLAY.
  const std::string& display() const { return display_; }
  // Ends the X server now (what a user's session ending does to the program).
  void kill_server();
  // Runs an X client command with DISPLAY set; its stdout, or "" on failure.
  std::string run(const std::string& command) const;
  // The id of the first window whose title contains `title` ("" when none
  // appears within seconds), message boxes included.
  std::string wait_for_window(const std::string& title, double seconds) const;
  // Position and size of a window's client area and of its frame, from
  // xwininfo (root coordinates).
  struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;          // client area
    int fx = 0, fy = 0, fw = 0, fh = 0;      // frame, decorations included
  };
  bool geometry(const std::string& window, Geometry& g) const;

private:
  pid_t server_ = -1, wm_ = -1;
  std::string display_, problem_;
  bool ok_ = false, installed_ = false;
};

// In a test: skips it where the desktop's programs are not installed, fails
// it, saying why, where they are and the desktop did not come up.
#define REQUIRE_DESKTOP(desk)                                                                                          \
  do {                                                                                                                 \
    if (!(desk).ok()) {                                                                                                \
      if ((desk).installed()) FAIL() << (desk).problem();                                                              \
      GTEST_SKIP() << "no Xvfb (or openbox) to give a desktop";                                                        \
    }                                                                                                                  \
  } while (0)
