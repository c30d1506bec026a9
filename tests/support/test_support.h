// Shared helpers for the tests: a headless GL context, running the real
// program, reading files.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TTimeLine;

// A hidden SDL window with a current compatibility GL context of the given
// size (SDL offscreen on Mesa when there is no display). One per process.
class TestGLContext {
public:
  TestGLContext(int width = 64, int height = 64);
  ~TestGLContext();
  bool ok() const { return ok_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // RGBA pixels of the back buffer, bottom row first.
  std::vector<uint8_t> read_pixels() const;
  void pixel(int x, int y, uint8_t rgba[4]) const;

private:
  void* window_ = nullptr;
  void* context_ = nullptr;
  int width_, height_;
  bool ok_ = false;
};

struct RunResult {
  int exit_code = -1;
  std::string log;    // the debug log (SOLSTARA_LOG)
  std::string output; // stdout and stderr together
};

// Runs a program with extra environment settings ("NAME=value") and
// arguments, headless, and collects its log and exit code. It starts in cwd
// when one is given, else in the test's own current directory. Fatal errors
// show no message box (nobody would click it) unless env sets
// "SOLSTARA_NO_BOXES=".
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int timeout_s = 120, const std::string& cwd = "");

#ifndef _WIN32
// Sends sig to every running process of that program file (a copied bundle's
// solstara, so only the test's own).
void signal_program(const std::string& program, int sig);
#endif

// The build folder (the bundle) and a fresh scratch folder for one test
// process.
std::string build_dir();
std::string scratch_dir(const std::string& name);
std::string read_text(const std::string& path);

// Points the texture manager's loader entry points at the decoders linked
// into the tests (the loader module is not opened in-process).
void use_tl_decoders();

// Live camera key blocks (positions and targets) that no scene of the loading
// table points at: a borrower's own arrays left behind.
size_t ownerless_camera_blocks();

// A picture file (PNG and the like) as 8-bit pixels of `channels` bytes
// each, top row first.
struct TestPicture {
  int w = 0, h = 0, channels = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * channels]; }
};
bool load_picture(const std::string& path, TestPicture& p, int channels = 3);
void write_text(const std::string& path, const std::string& text);
// Copies the program, its modules and (optionally) data into dir.
void copy_bundle(const std::string& dir, bool with_data);

// Golden frames: one small still per part id, in tests/golden.
inline const char* const kGoldenSize = "160x120";
std::string golden_dir();
// The sync time of each part id's still: the first entry of the id, 2000
// units in (or its middle when shorter), so particles are already flying.
std::map<int, int32_t> golden_shot_times(const std::vector<TTimeLine>& entries);
// Empty when the picture matches the kept one within the golden tolerance;
// otherwise what differs.
std::string golden_mismatch(const std::string& picture, const std::string& kept);
