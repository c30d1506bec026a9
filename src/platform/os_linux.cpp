// The system-dependent part of the platform layer on Linux.
#ifndef _WIN32
#include "platform/platform.h"

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#ifndef __EMSCRIPTEN__
#include <sys/inotify.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Serves the platform layer through POSIX calls: paths, environment, signals, memory figures, a
// child process fed through a pipe, and a folder watch. A web build takes the same code with fixed
// answers for the display and the watch. For a child, sys_child_start makes the handle,
// sys_child_write feeds its standard input, and sys_child_finish closes the pipe, waits and frees
// the handle. The watch keeps one descriptor between calls, so one folder is watched at a time.
const char* const SYS_PATH_SEPARATORS = "/";
const char* const SYS_PROGRAM_SUFFIX = "";
const char* const SYS_GL_LIBRARY = "libGL.so.1";
const char* const SYS_GLU_LIBRARY = "libGLU.so.1";

void sys_os_start() {
  // A write to a connection the other end closed (the X server gone, the
  // window killed) ends with an error the caller reports; left at its
  // default, SIGPIPE would end the program silently with 141 whenever that
  // write came before a read that saw the connection go.
  signal(SIGPIPE, SIG_IGN);
}

// The folder must end in its separator, as none is added: "./" and "TL" give "./modules/libTL.so".
std::string sys_module_file(const std::string& folder, const std::string& name) {
  return folder + "modules/lib" + name + ".so";
}

bool sys_set_current_dir(const std::string& dir) { return chdir(dir.c_str()) == 0; }

bool sys_can_write(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

void sys_setenv(const char* name, const char* value) { setenv(name, value, 1); }
void sys_unsetenv(const char* name) { unsetenv(name); }

// A variable that is set but empty counts as no display.
bool sys_has_display() {
#ifdef __EMSCRIPTEN__
  return true; // the page's canvas
#endif
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

const char* sys_headless_video_driver() { return "offscreen"; }

bool sys_stderr_is_terminal() { return isatty(2) != 0; }

// No SA_RESTART: a blocking call that a signal interrupts can return EINTR, which the write and
// wait loops below retry.
void sys_on_stop_signals(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

namespace {
// The default action comes back first, so that the signal sent again ends the program and its
// parent sees a death by signal. The whole process group gets it only if this program leads the
// group; otherwise the group belongs to someone else, such as a calling script.
void end_now(int sig) {
  signal(sig, SIG_DFL);
  if (getpgrp() == getpid()) kill(0, sig);
  raise(sig);
}
} // namespace

void sys_end_on_stop_signals() { sys_on_stop_signals(end_now); }

// Reads "0.5" alike where the user's locale writes a decimal comma. The locale object is made once
// and kept; text that is no number gives 0.
double sys_strtod_c(const std::string& number) {
  static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return strtod_l(number.c_str(), nullptr, c_locale);
}

double sys_peak_memory_bytes() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss * 1024.0; // kilobytes on Linux
}

// The second number in statm is the resident page count: 1000 pages of 4096 bytes give 4096000.
// Without the file the result is 0.
double sys_resident_memory_bytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// ---------------------------------------------------------------------------
// Child process

struct SysChild {
  pid_t pid = -1;
  int fd = -1;
};

// A name with a slash is tested as it stands; others are sought along PATH, the first match
// winning. An empty result means not found.
std::string sys_find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // "<=" lets a trailing colon give one last empty entry, which means the current folder: "/bin:"
  // tries /bin, then ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    // Folders can pass the X_OK test too, hence the check for a regular file.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return {};
}

// args is the child's whole argv, program name included. A handle means only that the fork worked:
// if execv fails, sys_child_finish returns 127.
SysChild* sys_child_start(const std::string& path, const std::vector<std::string>& args, std::string& error) {
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // A child that stops reading ends the writes with an error, not the program.
  signal(SIGPIPE, SIG_IGN);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0); // Ctrl-C reaches the program, which then closes the stream cleanly
    dup2(pipefd[0], 0);
    close(pipefd[0]);
    // Left open, the child would hold its own input's write end and never see the end of it.
    close(pipefd[1]);
    execv(path.c_str(), argv.data());
    std::fprintf(stderr, "cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    // _exit, since exit would run the parent's exit handlers and flush its copied buffers a second
    // time.
    _exit(127);
  }
  // With no reader left here, writes fail once the child is gone.
  close(pipefd[0]);
  if (pid < 0) {
    error = std::strerror(errno);
    close(pipefd[1]);
    return nullptr;
  }
  // A child started later must not inherit this end, or closing it here would not end the first
  // child's input.
  fcntl(pipefd[1], F_SETFD, FD_CLOEXEC);
  return new SysChild{pid, pipefd[1]};
}

// A pipe may take only part: of 100000 bytes, 65536 may go first and 34464 next. On false, some
// may already have been sent.
bool sys_child_write(SysChild* child, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(child->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Closing comes before waiting: a child that reads to the end of its input would otherwise never
// finish. A null handle or a death by signal gives 1.
int sys_child_finish(SysChild* child) {
  if (!child) return 1;
  if (child->fd >= 0) close(child->fd);
  int status = 0;
  pid_t got;
  do got = waitpid(child->pid, &status, 0);
  while (got < 0 && errno == EINTR);
  delete child;
  return got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The empty file stays on disk and is the caller's to remove. mkstemp writes the final name over
// the X's in place.
std::string sys_temp_file(const char* stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) return {};
  close(fd);
  return name;
}

bool sys_remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

// ---------------------------------------------------------------------------
// Folder watch: inotify, read without blocking at each poll.

#ifdef __EMSCRIPTEN__
// The page's files are its data package in memory: nothing edits them.
bool sys_watch_start(const std::string&, std::string& error) {
  error = "no folder watch in a web page";
  return false;
}
std::vector<std::string> sys_watch_poll() { return {}; }
void sys_watch_stop() {}
#else
namespace {
int g_watch_fd = -1;
}

bool sys_watch_start(const std::string& dir, std::string& error) {
  sys_watch_stop();
  g_watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Files written in place report on closing; those saved under another name and renamed report
  // the move.
  if (g_watch_fd < 0 || inotify_add_watch(g_watch_fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    error = std::strerror(errno);
    sys_watch_stop();
    return false;
  }
  return true;
}

// Empties the queue and returns bare file names, without the folder, in order of first event.
std::vector<std::string> sys_watch_poll() {
  std::vector<std::string> changed;
  if (g_watch_fd < 0) return changed;
  alignas(inotify_event) char buf[8192];
  for (;;) {
    ssize_t got = read(g_watch_fd, buf, sizeof buf);
    if (got <= 0) break;
    for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + pos);
      // Events about the folder itself carry no name.
      if (ev->len > 0) {
        std::string name(ev->name, strnlen(ev->name, ev->len));
        // An editor's save can be several events.
        if (std::find(changed.begin(), changed.end(), name) == changed.end()) changed.push_back(name);
      }
      // len includes the padding after the name: a 16-byte header and a padded length of 16
      // advance by 32.
      pos += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  return changed;
}

void sys_watch_stop() {
  if (g_watch_fd >= 0) close(g_watch_fd);
  g_watch_fd = -1;
}
#endif

#endif
