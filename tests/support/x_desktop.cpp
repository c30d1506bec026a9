#include "support/x_desktop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
pid_t start(const std::vector<const char*>& argv, int keep_fd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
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
  installed_ = access("/usr/bin/Xvfb", X_OK) == 0 && (!with_wm || access("/usr/bin/openbox", X_OK) == 0);
  if (!installed_) return;
  // The server picks a free display itself and writes its number once it
  // listens: tests running side by side each get their own (choosing by lock
  // files raced, and two tests ended up on one server).
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    problem_ = "no pipe for Xvfb";
    return;
  }
  // -noreset: a bare server resets when its last client leaves, and a
  // program that connects right then (as the demo does after checking the
  // display) is refused.
  std::string screen = std::string(size) + "x24", fd = std::to_string(fds[1]);
  server_ = start({"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset", nullptr},
                  fds[1]);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty() || c != '\n') {
    problem_ = "Xvfb named no display within a minute";
    return;
  }
  display_ = ":" + number;
  if (with_wm) {
    setenv("DISPLAY", display_.c_str(), 1);
    wm_ = start({"openbox", "--sm-disable", nullptr});
    unsetenv("DISPLAY");
    // The window manager is up once it has claimed the screen (a minute: a
    // busy machine starts it slowly, and a desktop test must not skip for it).
    bool up = false;
    for (int i = 0; i < 1200 && !up; i++) {
      up = run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
      if (!up) sleep_ms(50);
    }
    if (!up) {
      problem_ = "openbox did not set _NET_SUPPORTING_WM_CHECK on " + display_ + " within a minute";
      return;
    }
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
    // SDL's message boxes name themselves in a way xdotool does not match;
    // xwininfo lists them as '0x800002 "Title": ...'.
    std::istringstream tree(run("xwininfo -root -tree"));
    std::string line;
    while (std::getline(tree, line)) {
      size_t q = line.find(" \"");
      if (q != std::string::npos && line.find(title, q) != std::string::npos) {
        std::istringstream words(line);
        words >> id;
        return id;
      }
    }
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
