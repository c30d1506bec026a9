// The base library, inside the program: labelled memory blocks, the debug log,
// module loading and the program's folder, the last two through SDL.
#include "platform/platform.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

struct Block {
  std::string label;
  size_t size;
  uint64_t serial;
};

// The base library's state. The sound layer's thread takes memory and logs
// too, hence the mutexes. Lock order: pasbuf_mutex before mem_mutex and
// before log_mutex (the log routine takes its buffer, then writes); mem_mutex
// and log_mutex are never held together.
struct Base {
  std::mutex mem_mutex; // the blocks and serial
  uint64_t serial = 0;  // of the next block, for the list in allocation order
  std::mutex log_mutex;
  FILE* log = nullptr; // null: stderr
  std::string program_dir = "./";
  // The log routine copies into one reusable labelled block, replaced when
  // a longer text comes.
  std::mutex pasbuf_mutex;
  char* pasbuf = nullptr;
  size_t pasbuf_size = 0;
  // Message boxes: shown only once a caption is known (null: headless, or
  // not known yet); before runs first (the window out of the way).
  const char* box_caption = nullptr;
  void (*before_box)() = nullptr;
  uint32_t rand_seed = 0;
};
Base g;

// The live blocks, made on first use: a block may be taken before this
// unit's globals are made.
std::map<void*, Block>& blocks() {
  static std::map<void*, Block> m;
  return m;
}

FILE* log_stream() { return g.log ? g.log : stderr; }

} // namespace

void* SYS_MemGet(size_t size, const char* label) {
  void* p = std::calloc(size ? size : 1, 1);
  if (!p) return nullptr;
  std::lock_guard<std::mutex> lock(g.mem_mutex);
  blocks()[p] = Block{label ? label : "", size, g.serial++};
  return p;
}

void SYS_MemFree(void** block) {
  if (!block || !*block) return;
  {
    std::lock_guard<std::mutex> lock(g.mem_mutex);
    blocks().erase(*block);
  }
  std::free(*block);
  *block = nullptr;
}

std::vector<SYS_MemBlockInfo> SYS_MemList() {
  std::lock_guard<std::mutex> lock(g.mem_mutex);
  std::vector<std::pair<uint64_t, SYS_MemBlockInfo>> v;
  for (auto& [p, b] : blocks()) v.push_back({b.serial, {b.label, b.size}});
  std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<SYS_MemBlockInfo> out;
  for (auto& e : v) out.push_back(e.second);
  return out;
}

std::vector<SYS_MemBlockInfo> SYS_MemByLabel() {
  std::map<std::string, size_t> sums;
  for (auto& b : SYS_MemList()) sums[b.label] += b.size;
  std::vector<SYS_MemBlockInfo> out;
  for (auto& [l, s] : sums) out.push_back({l, s});
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.size > b.size; });
  return out;
}

size_t SYS_MemTotal() {
  std::lock_guard<std::mutex> lock(g.mem_mutex);
  size_t t = 0;
  for (auto& [p, b] : blocks()) t += b.size;
  return t;
}

void SYS_MemReport() {
  auto list = SYS_MemByLabel();
  sys_log("[mem] live blocks by label:");
  for (auto& b : list) sys_log("[mem]   " + b.label + " : " + std::to_string(b.size) + " bytes");
  sys_log("[mem] total : " + std::to_string(SYS_MemTotal()) + " bytes");
}

void SYS_DbgLog(const char* text) {
  std::lock_guard<std::mutex> lock(g.log_mutex);
  std::fputs(text, log_stream());
}

void SYS_DbgPrintf(const char* text) { SYS_DbgLog(text); }

void sys_log(std::string_view text, bool lf) {
  std::lock_guard<std::mutex> lock(g.pasbuf_mutex);
  size_t need = text.size() + 5;
  if (need > g.pasbuf_size) {
    SYS_MemFree(&g.pasbuf);
    g.pasbuf = static_cast<char*>(SYS_MemGet(need, "PasStr"));
    g.pasbuf_size = g.pasbuf ? need : 0;
  }
  if (!g.pasbuf) return;
  std::memcpy(g.pasbuf, text.data(), text.size());
  size_t n = text.size();
  if (lf) g.pasbuf[n++] = '\n';
  g.pasbuf[n] = 0;
  SYS_DbgLog(g.pasbuf);
}

void sys_log_to(const std::string& filename) {
  std::lock_guard<std::mutex> lock(g.log_mutex);
  if (g.log) std::fclose(g.log);
  g.log = nullptr;
  if (!filename.empty()) {
    // Binary: the same bytes, line ends included, on every system.
    g.log = std::fopen(filename.c_str(), "wb");
    if (!g.log) std::fprintf(stderr, "cannot open log file %s, logging to stderr\n", filename.c_str());
    else std::setvbuf(g.log, nullptr, _IOLBF, 0);
  }
}

void sys_log_flush() {
  std::lock_guard<std::mutex> lock(g.log_mutex);
  std::fflush(log_stream());
}

void* SYS_DlOpen(const char* name) {
  std::string n = name;
  std::string path;
  // A path, or a file name with its extension ("libGL.so.1", "glu32.dll"),
  // is the system's to find; a bare name is one of our modules.
  if (n.find_first_of("/\\.") != std::string::npos)
    path = n;
  else
    path = sys_module_file(g.program_dir, n);
#ifdef __EMSCRIPTEN__
  void* h = sys_linked_module(name);
  if (!h) sys_log(std::string("[sys] cannot open module ") + path + ": not linked into the page");
  return h;
#else
  void* h = SDL_LoadObject(path.c_str());
  if (!h) sys_log(std::string("[sys] cannot open module ") + path + ": " + SDL_GetError());
  return h;
#endif
}

void* SYS_DlGetProc(void* handle, const char* name) {
  if (!handle) return nullptr;
#ifdef __EMSCRIPTEN__
  return sys_linked_symbol(handle, name);
#endif
  void* p = SDL_LoadFunction(handle, name);
  if (!p) SDL_ClearError(); // a missing entry is the caller's to report
  return p;
}

void SYS_DlClose(void* handle) {
#ifdef __EMSCRIPTEN__
  return; // linked in: nothing to unload
#endif
  if (handle) SDL_UnloadObject(handle);
}

std::string SYS_PathGet(int, const char*) { return g.program_dir; }

void SYS_BaseInit(int argc, char** argv) {
  sys_os_start();
  if (char* base = SDL_GetBasePath()) {
    g.program_dir = base;
    SDL_free(base);
  } else if (argc > 0 && argv && argv[0]) {
    std::string p(argv[0]);
    size_t sep = p.find_last_of(SYS_PATH_SEPARATORS);
    if (sep != std::string::npos) g.program_dir = p.substr(0, sep + 1);
  }
  if (const char* log = std::getenv("SOLSTARA_LOG"); log && *log) sys_log_to(log);
}

void SYS_BaseDone() { sys_log_flush(); }

std::string sys_file_path(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

FILE* sys_fopen(std::string_view name, const char* mode) {
  return std::fopen(sys_file_path(name).c_str(), mode);
}

bool sys_read_file(std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = sys_fopen(name, "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

static const char* runtime_error_text(int code) {
  switch (code) {
  case 2: return "File not found";
  case 3: return "Path not found";
  case 5: return "File access denied";
  case 100: return "Disk read error";
  case 106: return "Invalid numeric format";
  case 203: return "Heap overflow error";
  case 204: return "Invalid pointer operation";
  default: return "Run-time error";
  }
}

void sys_runtime_error(int code, const std::string& message) {
  std::string line = "Runtime error " + std::to_string(code) + " (" + runtime_error_text(code) + "): " + message;
  sys_log(line);
  sys_log_flush();
  if (g.log) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  sys_error_box(line);
  std::_Exit(code);
}

int sys_open_failure(std::string_view name) {
  // Linux opens a folder and then fails to read it; Windows refuses to open
  // it. Either way the program meets the same fault.
  std::error_code ec;
  if (std::filesystem::is_directory(sys_file_path(name), ec)) return 100;
  return errno == EACCES || errno == EPERM ? 5 : 2;
}

void sys_io_error(std::string_view filename, int code) {
  sys_runtime_error(code, std::string(filename));
}

namespace {
void show_box(const char* caption, const char* text) {
  if (!g.box_caption) return;
  // Scripts and tests read stderr and the exit code, and nobody clicks.
  if (const char* v = std::getenv("SOLSTARA_NO_BOXES"); v && *v && std::strcmp(v, "0") != 0) return;
  if (g.before_box) g.before_box();
  // Ctrl-C or SIGTERM while the box waits for its click end the program now.
  sys_end_on_stop_signals();
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) != 0)
    std::fprintf(stderr, "(no message box: %s)\n", SDL_GetError());
}
} // namespace

void sys_message_box(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  show_box(caption, text);
}

void sys_show_errors(const char* caption, void (*before)()) {
  g.box_caption = caption;
  g.before_box = before;
}

void sys_error_box(const std::string& text) { show_box(g.box_caption, text.c_str()); }

void sys_say(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(g.log_mutex);
    if (g.log) std::fprintf(g.log, "%s\n", line.c_str());
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

int32_t sys_random(int32_t n) {
  // A linear congruential generator: the same sequence on every run.
  g.rand_seed = g.rand_seed * 134775813u + 1u;
  if (n <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(g.rand_seed) * static_cast<uint32_t>(n)) >> 32);
}

void sys_random_reset() { g.rand_seed = 0; }

int64_t sys_round_even(double v) {
  double r = std::round(v);
  // std::round takes halves away from zero; bring exact halves to the even side.
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return static_cast<int64_t>(r);
}
