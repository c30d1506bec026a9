#include "support/test_support.h"

#include "platform/platform.h"
#include "assets/assets.h"
#include "scene/scene.h"
#include "TL/tl_decode.h"

#include <SDL.h>
#include <stb_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TestGLContext::TestGLContext(int width, int height) : width_(width), height_(height) {
  if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  static bool gl_library = SDL_GL_LoadLibrary(nullptr) == 0; // the driver stays loaded until exit
  (void)gl_library;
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
  std::string dir = std::string(SOLSTARA_BUILD_DIR) + "/test-scratch/" + name + "-" + std::to_string(getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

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
  static int counter = 0;
  std::string base = std::string(SOLSTARA_BUILD_DIR) + "/test-scratch/run-" + std::to_string(getpid()) + "-" +
                     std::to_string(counter++);
  fs::create_directories(fs::path(base).parent_path());
  std::string log_path = base + ".log", out_path = base + ".out";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SOLSTARA_LOG", log_path.c_str(), 1);
    setenv("SOLSTARA_NO_BOXES", "1", 1);
    for (auto& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(strdup(program.c_str()));
    for (auto& a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    alarm(timeout_s);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.log = read_text(log_path);
  r.output = read_text(out_path);
  return r;
}

void signal_program(const std::string& program, int sig) {
  std::error_code ec;
  const fs::path want = fs::weakly_canonical(program, ec);
  fs::directory_iterator it("/proc", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone; // a process may end while the list is read
    if (fs::read_symlink(it->path() / "exe", gone) == want && !gone) kill(std::stoi(pid), sig);
  }
}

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
  std::set<const void*> used;
  for (const DataAsset& a : data_assets())
    if (a.kind == DataAsset::Scene) {
      if (a.scene->camerapositions) used.insert(a.scene->camerapositions);
      if (a.scene->cameratargets) used.insert(a.scene->cameratargets);
    }
  size_t live = 0;
  for (const SYS_MemBlockInfo& b : SYS_MemList())
    if (b.label.ends_with(" camera positions") || b.label.ends_with(" camera target positions")) live++;
  return live - std::min(live, used.size());
}
