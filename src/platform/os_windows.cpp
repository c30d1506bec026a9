// The system-dependent part of the platform layer on Windows.
#ifdef _WIN32
// windows.h before the platform header, which keeps it out of everything else.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define PSAPI_VERSION 2 // GetProcessMemoryInfo from kernel32
#include <windows.h>
#include <psapi.h>
#include <io.h>

#include "platform/platform.h"

#include <SDL.h>

#include <charconv>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string last_error_text() {
  DWORD code = GetLastError();
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, sizeof buf,
                           nullptr);
  while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == '.')) buf[--n] = 0;
  return n ? std::string(buf) : "error " + std::to_string(code);
}

} // namespace

const char* const SYS_PATH_SEPARATORS = "\\/";
const char* const SYS_PROGRAM_SUFFIX = ".exe";
const char* const SYS_GL_LIBRARY = "opengl32.dll";
const char* const SYS_GLU_LIBRARY = "glu32.dll";

void sys_os_start() {
  SDL_SetMainReady();
  // A program of the windows subsystem starts without a console; started
  // from one, its messages (--help, errors, the log) go to that console.
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if ((err == nullptr || err == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
}

std::string sys_module_file(const std::string& folder, const std::string& name) {
  return folder + "modules\\" + name + ".dll";
}

bool sys_set_current_dir(const std::string& dir) { return SetCurrentDirectoryW(wide(dir).c_str()) != 0; }

// _putenv_s changes the C library's copy, which getenv reads, and the
// process's own, which SDL reads.
void sys_setenv(const char* name, const char* value) { _putenv_s(name, value); }
void sys_unsetenv(const char* name) { _putenv_s(name, ""); }

bool sys_has_display() { return true; }

const char* sys_headless_video_driver() { return nullptr; }

bool sys_stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void sys_on_stop_signals(void (*handler)(int)) {
  // The C runtime raises SIGINT for Ctrl-C and SIGBREAK for Ctrl-Break.
  std::signal(SIGINT, handler);
  std::signal(SIGBREAK, handler);
  std::signal(SIGTERM, handler);
}

void sys_end_on_stop_signals() {
  for (int sig : {SIGINT, SIGBREAK, SIGTERM}) std::signal(sig, SIG_DFL);
}

double sys_strtod_c(const std::string& number) {
  // from_chars: the C format in every locale, rounded as glibc's strtod
  // rounds. Out of range it leaves the value alone; the C run time then
  // gives what strtod gives there (infinity, or zero and the denormals).
  const char* begin = number.data();
  const char* end = begin + number.size();
  if (begin != end && *begin == '+') begin++;
  double v = 0;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec == std::errc()) return v;
  static _locale_t c_locale = _create_locale(LC_NUMERIC, "C");
  return _strtod_l(number.c_str(), nullptr, c_locale);
}

double sys_peak_memory_bytes() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return static_cast<double>(pmc.PeakWorkingSetSize);
}

double sys_resident_memory_bytes() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return static_cast<double>(pmc.WorkingSetSize);
}

// ---------------------------------------------------------------------------
// Child process

struct SysChild {
  HANDLE process = nullptr;
  HANDLE pipe = nullptr;
};

std::string sys_find_program(const std::string& name) {
  std::string file = name;
  if (file.size() < 4 || _stricmp(file.c_str() + file.size() - 4, ".exe") != 0) file += ".exe";
  auto is_file = [](const std::wstring& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  };
  if (file.find_first_of("\\/") != std::string::npos) return is_file(wide(file)) ? file : std::string();
  // The folders of the PATH only: not the current folder, whose programs
  // nobody chose to run.
  DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      std::wstring candidate = dir + wide(file);
      if (is_file(candidate)) return narrow(candidate);
    }
    start = end + 1;
  }
  return {};
}

namespace {
// One argument as the C run time of the child splits its command line:
// quotes around it, quotes inside escaped, backslashes before a quote doubled.
std::wstring quote_argument(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring q = L"\"";
  for (size_t i = 0;; i++) {
    size_t backslashes = 0;
    while (i < a.size() && a[i] == L'\\') {
      i++;
      backslashes++;
    }
    if (i == a.size()) {
      q.append(backslashes * 2, L'\\');
      break;
    }
    if (a[i] == L'"') {
      q.append(backslashes * 2 + 1, L'\\');
    } else {
      q.append(backslashes, L'\\');
    }
    q += a[i];
  }
  return q + L"\"";
}
} // namespace

SysChild* sys_child_start(const std::string& path, const std::vector<std::string>& args, std::string& error) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 1 << 20)) {
    error = last_error_text();
    return nullptr;
  }
  // Only the child's end is inherited.
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring line;
  for (size_t i = 0; i < args.size(); i++) line += (i ? L" " : L"") + quote_argument(wide(args[i]));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read_end;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // No console of its own, so no window pops up and Ctrl-C reaches only
  // the program, which then closes the stream cleanly.
  BOOL ok = CreateProcessW(wide(path).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &si, &pi);
  CloseHandle(read_end);
  if (!ok) {
    error = last_error_text();
    CloseHandle(write_end);
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return new SysChild{pi.hProcess, write_end};
}

bool sys_child_write(SysChild* child, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 24)), done = 0;
    if (!WriteFile(child->pipe, p, chunk, &done, nullptr) || done == 0) return false;
    p += done;
    size -= done;
  }
  return true;
}

int sys_child_finish(SysChild* child) {
  if (!child) return 1;
  if (child->pipe) CloseHandle(child->pipe);
  DWORD code = 1;
  WaitForSingleObject(child->process, INFINITE);
  if (!GetExitCodeProcess(child->process, &code)) code = 1;
  CloseHandle(child->process);
  delete child;
  return static_cast<int>(code);
}

std::string sys_temp_file(const char* stem) {
  wchar_t dir[MAX_PATH + 1], file[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH) return {};
  // Creates the file, with a name no other file in the folder has.
  if (GetTempFileNameW(dir, wide(std::string(stem).substr(0, 3)).c_str(), 0, file) == 0) return {};
  return narrow(file);
}

bool sys_remove_file(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

bool sys_can_write(const std::string& path) {
  // The read-only attribute; a folder's own rights are met when writing.
  DWORD a = GetFileAttributesW(wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && ((a & FILE_ATTRIBUTE_DIRECTORY) || !(a & FILE_ATTRIBUTE_READONLY));
}

// ---------------------------------------------------------------------------
// Folder watch: the folder's files compared with the last look, at most four
// times a second. A file counts once it has kept its time and size for one
// look, so that one still being written is not read half done.

namespace {

struct FileState {
  std::filesystem::file_time_type time;
  uintmax_t size = 0;
  bool pending = false; // changed, waiting to hold still
};

// The folder watch's state.
struct Watch {
  bool watching = false;
  std::filesystem::path dir;
  std::map<std::string, FileState> files; // by name, as last seen
  ULONGLONG last_look = 0;                // tick of the last look
};
Watch g_watch;

template <typename F> void for_each_file(F f) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(g_watch.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e1, e2, e3;
    if (!it->is_regular_file(e1)) continue;
    auto t = it->last_write_time(e2);
    auto s = it->file_size(e3);
    if (!e1 && !e2 && !e3) f(narrow(it->path().filename().wstring()), t, s);
  }
}

} // namespace

bool sys_watch_start(const std::string& dir, std::string& error) {
  sys_watch_stop();
  std::error_code ec;
  g_watch.dir = std::filesystem::path(wide(dir));
  if (!std::filesystem::is_directory(g_watch.dir, ec)) {
    error = ec ? ec.message() : "not a folder";
    return false;
  }
  for_each_file([](const std::string& name, auto t, auto s) { g_watch.files[name] = FileState{t, s, false}; });
  g_watch.watching = true;
  g_watch.last_look = GetTickCount64();
  return true;
}

std::vector<std::string> sys_watch_poll() {
  std::vector<std::string> changed;
  ULONGLONG now = GetTickCount64();
  if (!g_watch.watching || now - g_watch.last_look < 250) return changed;
  g_watch.last_look = now;
  for_each_file([&](const std::string& name, auto t, auto s) {
    auto it = g_watch.files.find(name);
    if (it == g_watch.files.end()) {
      g_watch.files[name] = FileState{t, s, true};
      return;
    }
    FileState& f = it->second;
    if (f.time != t || f.size != s) {
      f = FileState{t, s, true};
    } else if (f.pending) {
      f.pending = false;
      changed.push_back(name);
    }
  });
  return changed;
}

void sys_watch_stop() {
  g_watch.watching = false;
  g_watch.files.clear();
}

#endif
