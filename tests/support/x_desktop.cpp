#include "support/x_desktop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
pid_t start(const std::vector<const char*>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

TestDesktop::TestDesktop(const char* size, bool with_wm) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || (with_wm && access("/usr/bin/openbox", X_OK) != 0)) return;
  for (int n = 87; n < 120 && display_.empty(); n++)
    if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) display_ = ":" + std::to_string(n);
  if (display_.empty()) return;
  std::string screen = std::string(size) + "x24";
  server_ = start({"Xvfb", display_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr});
  std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
  for (int i = 0; i < 200 && !fs::exists(socket); i++) sleep_ms(50);
  if (!fs::exists(socket)) return;
  if (with_wm) {
    setenv("DISPLAY", display_.c_str(), 1);
    wm_ = start({"openbox", "--sm-disable", nullptr});
    unsetenv("DISPLAY");
    // The window manager is up once it has claimed the screen.
    bool up = false;
    for (int i = 0; i < 200 && !up; i++) {
      up = run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
      if (!up) sleep_ms(50);
    }
    if (!up) return;
  }
  ok_ = true;
}

TestDesktop::~TestDesktop() {
  stop(wm_);
  stop(server_);
}

void TestDesktop::kill_server() {
  stop(wm_);
  stop(server_);
}

std::string TestDesktop::run(const std::string& command) const {
  std::string out;
  FILE* p = popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0 ? out : "";
}

std::string TestDesktop::wait_for_window(const std::string& title, double seconds) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::istringstream ids(run("xdotool search --name '" + title + "'"));
    std::string id;
    if (ids >> id) return id;
    sleep_ms(100);
  }
  return "";
}

bool TestDesktop::geometry(const std::string& window, Geometry& g) const {
  std::istringstream in(run("xwininfo -id " + window));
  std::string line;
  int found = 0;
  auto value = [](const std::string& l) { return std::stoi(l.substr(l.find(':') + 1)); };
  while (std::getline(in, line)) {
    if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value(line), found++;
    else if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value(line), found++;
    else if (line.find("  Width:") != std::string::npos) g.w = value(line), found++;
    else if (line.find("  Height:") != std::string::npos) g.h = value(line), found++;
  }
  // The frame: _NET_FRAME_EXTENTS (left, right, top, bottom) where the window
  // manager sets it.
  std::string ext = run("xprop -id " + window + " _NET_FRAME_EXTENTS");
  int l = 0, r = 0, t = 0, b = 0;
  size_t eq = ext.find('=');
  if (eq != std::string::npos) std::sscanf(ext.c_str() + eq + 1, " %d, %d, %d, %d", &l, &r, &t, &b);
  g.fx = g.x - l;
  g.fy = g.y - t;
  g.fw = g.w + l + r;
  g.fh = g.h + t + b;
  return found == 4;
}
