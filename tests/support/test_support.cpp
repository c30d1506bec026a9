/*
 * Gives tests a hidden GL window, file and folder helpers, a way to run the program in a child
 * process, and comparison of its pictures with kept ones. run_program has a Windows and a POSIX
 * branch; both send the child's log and output to files named after the process id and a counter,
 * then read them back through read_text. golden_mismatch builds on load_picture, which also serves
 * tests directly. Most helpers are independent, but scratch files all live under test-scratch in
 * the build folder.
 */
#ifdef _WIN32
// Before the platform header, which keeps it out of everything else.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "support/test_support.h"

#include "platform/platform.h"
#include "assets/assets.h"
#include "runtime/timeline.h"
#include "scene/scene.h"
#include "TL/tl_decode.h"

#include <SDL.h>
// The PNG reader for load_picture, private to this file: some tests build
// their own.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
#ifdef _WIN32
unsigned long process_id() { return GetCurrentProcessId(); }
#else
unsigned long process_id() { return static_cast<unsigned long>(getpid()); }
#endif
} // namespace

// Each step that fails returns with ok_ still false. Handles are stored as soon as they exist, so
// the destructor releases whatever a half-finished construction made.
TestGLContext::TestGLContext(int width, int height) : width_(width), height_(height) {
  // SDL reads this variable when the video subsystem starts, so it must be set before that; a
  // driver the caller has already chosen is kept.
  if (!sys_has_display() && !std::getenv("SDL_VIDEODRIVER")) sys_setenv("SDL_VIDEODRIVER", sys_headless_video_driver());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  static bool gl_library = SDL_GL_LoadLibrary(nullptr) == 0; // the driver stays loaded until exit
  (void)gl_library;
  // These attributes shape the window's pixel format as well as the context, so they have to
  // precede SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* w = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) return;
  window_ = w;
  SDL_GLContext c = SDL_GL_CreateContext(w);
  if (!c) return;
  context_ = c;
  SDL_GL_MakeCurrent(w, c);
  glViewport(0, 0, width, height);
  gl_resolve_entry_points();
  ok_ = true;
}

TestGLContext::~TestGLContext() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

std::vector<uint8_t> TestGLContext::read_pixels() const {
  std::vector<uint8_t> px(static_cast<size_t>(width_) * height_ * 4);
  glFinish();
  // Rows must be packed without padding to fit px: with an alignment of 8, a 3-pixel row of 12
  // bytes would take 16 and the read would run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

void TestGLContext::pixel(int x, int y, uint8_t rgba[4]) const {
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

std::string build_dir() { return SOLSTARA_BUILD_DIR; }

std::string scratch_dir(const std::string& name) {
  // One folder per test process: CTest runs tests side by side, and two of
  // them asking for the same name must not remove each other's files.
  std::string dir = std::string(SOLSTARA_BUILD_DIR) + "/test-scratch/" + name + "-" + std::to_string(process_id());
  // Process ids come round again, so a folder from an earlier run may be in the way. A second call
  // with the same name in one process empties the folder too.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A file that cannot be opened gives an empty string, so run_program returns an empty log when the
// program wrote none.
std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f << text;
}

void copy_bundle(const std::string& dir, bool with_data) {
  std::string b = build_dir();
  fs::create_directories(dir + "/modules");
  fs::copy_file(b + "/solstara", dir + "/solstara", fs::copy_options::overwrite_existing);
  for (auto& e : fs::directory_iterator(b + "/modules"))
    if (e.is_regular_file() && e.path().extension() == ".so")
      fs::copy_file(e.path(), dir + "/modules/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
  if (with_data && fs::exists(b + "/data"))
    fs::copy(b + "/data", dir + "/data", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int timeout_s, const std::string& cwd) {
  RunResult r;
  // Keeps the file names of several runs in one process apart; the process id does so between
  // processes.
  static int counter = 0;
  std::string base = std::string(SOLSTARA_BUILD_DIR) + "/test-scratch/run-" + std::to_string(process_id()) + "-" +
                     std::to_string(counter++);
  fs::create_directories(fs::path(base).parent_path());
  std::string log_path = base + ".log", out_path = base + ".out";
#ifdef _WIN32
  // The child inherits our environment: set what it needs, start it, put
  // ours back.
  std::vector<std::pair<std::string, std::string>> saved;
  auto set = [&](const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // An unset variable is saved as an empty value, and _putenv_s with an empty value removes the
    // variable, so restoring leaves it unset again.
    saved.emplace_back(name, old ? old : "");
    _putenv_s(name.c_str(), value.c_str());
  };
  set("SDL_AUDIODRIVER", "dummy");
  set("SOLSTARA_LOG", log_path);
  for (auto& e : env) {
    size_t eq = e.find('=');
    if (eq != std::string::npos) set(e.substr(0, eq), e.substr(eq + 1));
  }
  std::string exe = program;
  if (!exe.ends_with(".exe")) exe += ".exe";
  std::string line = "\"" + exe + "\"";
  for (auto& a : args) line += " \"" + a + "\""; // the tests' arguments hold no quotes
  // The output handle must be inheritable, and CreateProcessA told to inherit handles, for the
  // child to write to it.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // Undone in reverse, because env may set a name twice: if it overrides SDL_AUDIODRIVER, the
  // second saved value is "dummy" and the first is the original, which must be written last.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) _putenv_s(it->first.c_str(), it->second.c_str());
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (started) {
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_s) * 1000) != WAIT_OBJECT_0)
      TerminateProcess(pi.hProcess, 124);
    // TerminateProcess returns before the process has ended; the exit code is final only after
    // this wait.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.exit_code = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    // The same code the POSIX child gives when execv fails.
    r.exit_code = 127;
  }
#else
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      // Both streams share one descriptor and so one file offset, which keeps them from
      // overwriting each other.
      dup2(fd, 1);
      dup2(fd, 2);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SOLSTARA_LOG", log_path.c_str(), 1);
    setenv("SOLSTARA_NO_BOXES", "1", 1);
    // Comes after the defaults so that env can override them. putenv keeps the pointer it is
    // given, hence the copy.
    for (auto& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(strdup(program.c_str()));
    for (auto& a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // A pending alarm survives execv, so SIGALRM ends a program that overruns and has not changed
    // its handling. The parent's waitpid has no limit of its own.
    alarm(timeout_s);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported the way shells do it: SIGKILL, number 9, becomes 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
  r.log = read_text(log_path);
  r.output = read_text(out_path);
  return r;
}

#ifndef _WIN32
void signal_program(const std::string& program, int sig) {
  std::error_code ec;
  // The exe links in /proc hold resolved absolute paths, so the wanted path is resolved likewise
  // before comparing.
  const fs::path want = fs::weakly_canonical(program, ec);
  fs::directory_iterator it("/proc", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone; // a process may end while the list is read
    // A link that cannot be read yields an empty path; testing gone keeps that from matching when
    // want is empty as well.
    if (fs::read_symlink(it->path() / "exe", gone) == want && !gone) kill(std::stoi(pid), sig);
  }
}
#endif

bool load_picture(const std::string& path, TestPicture& p, int channels) {
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, channels);
  if (!data) return false;
  p.channels = channels;
  p.px.assign(data, data + static_cast<size_t>(p.w) * p.h * channels);
  stbi_image_free(data);
  return true;
}

namespace {
txBitmap* decode_file(const char* name) {
  std::string error;
  return tl_load_file(name, error);
}
} // namespace

void use_tl_decoders() {
  txLoad = decode_file;
  txFree = tl_free;
  txOptions = tl_set_option;
}

size_t ownerless_camera_blocks() {
  // A set, because scenes may share one block and it must then count once.
  std::set<const void*> used;
  for (const DataAsset& a : data_assets())
    if (a.kind == DataAsset::Scene) {
      if (a.scene->camerapositions) used.insert(a.scene->camerapositions);
      if (a.scene->cameratargets) used.insert(a.scene->cameratargets);
    }
  size_t live = 0;
  for (const SYS_MemBlockInfo& b : SYS_MemList())
    if (b.label.ends_with(" camera positions") || b.label.ends_with(" camera target positions")) live++;
  // The min keeps the unsigned subtraction from wrapping: 5 live and 4 used gives 1, while 2 live
  // and 3 used gives 0.
  return live - std::min(live, used.size());
}

namespace {
constexpr int kChannelTolerance = 3;    // of 255
constexpr double kPixelsBeyond = 0.005; // at most 0.5 % of the pixels
} // namespace

std::string golden_dir() { return std::string(SOLSTARA_SOURCE_DIR) + "/tests/golden"; }

std::map<int, int32_t> golden_shot_times(const std::vector<TTimeLine>& entries) {
  std::map<int, int32_t> shot_of_part;
  for (size_t i = 0; i < entries.size(); i++) {
    // The last entry has no successor to end it, so it is taken to last 8000 units.
    int32_t end = i + 1 < entries.size() ? entries[i + 1].start : entries[i].start + 8000;
    // The middle wins for entries shorter than 4000: one from 1000 to 3000 is shot at 2000, one
    // from 1000 to 9000 at 3000.
    int32_t t = entries[i].start + std::min<int32_t>(2000, (end - entries[i].start) / 2);
    // emplace leaves an existing key alone, so later entries of the same part do not replace the
    // first.
    shot_of_part.emplace(entries[i].part, t);
  }
  return shot_of_part;
}

std::string golden_mismatch(const std::string& picture, const std::string& kept) {
  TestPicture a, b;
  if (!load_picture(picture, a, 4)) return picture + " does not load";
  if (!load_picture(kept, b, 4)) return kept + " is missing: review the pictures and run scripts/update-golden.sh";
  // The loop below indexes both pictures by the first one's size, so unequal sizes must return
  // here.
  if (a.w != b.w || a.h != b.h)
    return "size " + std::to_string(a.w) + "x" + std::to_string(a.h) + ", kept " + std::to_string(b.w) + "x" +
           std::to_string(b.h);
  size_t beyond = 0;
  for (size_t p = 0; p < a.px.size(); p += 4)
    for (int c = 0; c < 3; c++)
      if (std::abs(a.px[p + c] - b.px[p + c]) > kChannelTolerance) {
        beyond++;
        // A pixel counts once however many of its channels are off; alpha is not compared.
        break;
      }
  double share = static_cast<double>(beyond) / (a.w * a.h);
  // At 160x120 there are 19200 pixels, so 96 may be beyond the tolerance and 97 is a mismatch.
  if (share <= kPixelsBeyond) return {};
  return std::to_string(beyond) + " pixels differ by more than " + std::to_string(kChannelTolerance) + " (" +
         std::to_string(share * 100) + " %); see " + picture;
}
