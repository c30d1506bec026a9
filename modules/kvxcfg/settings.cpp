// The remembered choice: one small text file in the user's configuration
// folder. Whatever is found there is checked; a bad file only costs the
// viewer the remembered choice, never the run.
#include "kvxcfg/kvxcfg.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Larger than any file we write by far; a bigger one is not ours.
constexpr size_t kMaxFile = 4096;

// Starts with '#', so parse_settings skips it when the file is read back, and ends with its own
// line break so the text after it starts on a new line.
const char kHeader[] = "# Solstara 2006 Invitation - setup: the last choice of the setup dialog\n";


// Missing is kept apart from Failed because kvxcfg_load_choice passes over an absent file in
// silence but notes one that exists and cannot be read.
enum class ReadResult { Ok, Missing, Failed };

// ---- the system's part: where the file lives, reading it, replacing it

#ifdef _WIN32

// %APPDATA%\Solstara\setup.cfg
const char kSep = '\\';
const char kFolder[] = "Solstara";
// Used only in the note kvxcfg_save_choice writes when no folder was found.
const char kHomeVariables[] = "APPDATA";

// UTF-8 to UTF-16 in two calls: the first only measures, the second fills. The empty string is
// answered first because the conversion call fails on a length of 0.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The length -1 makes the count include the terminator: "abc" gives n = 4 and is cut back to 3. n
// is 0 on failure and 1 for an empty string, and both give an empty result.
std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

// Trailing line breaks and full stops are trimmed because the text ends up inside parentheses in a
// one-line note. A code the system has no text for becomes "error N".
std::string error_text(DWORD code) {
  char buf[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, sizeof buf,
                           nullptr);
  while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == '.')) buf[--n] = 0;
  return n ? std::string(buf) : "error " + std::to_string(code);
}

// The user's roaming application-data folder; APPDATA names it, as long as
// it is a full path (a drive or a share).
std::string config_home() {
  // Accepts "C:\..." and "\\server\..." only; "C:folder" depends on the current directory and
  // falls through to the known-folder lookup. Each test runs only if the character before it
  // matched, so a short value is not read past its terminator.
  if (const wchar_t* a = _wgetenv(L"APPDATA"); a && ((a[0] && a[1] == L':' && a[2] == L'\\') || (a[0] == L'\\' && a[1] == L'\\')))
    return narrow(a);
  std::string home;
  PWSTR known = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK) home = narrow(known);
  // Must be freed whether or not the lookup succeeded; a null pointer is allowed here.
  CoTaskMemFree(known);
  return home;
}


// Appends to text and stops soon after kMaxFile: exactly 4096 bytes still triggers another read,
// so text can reach 5120. An oversized file still returns Ok, and kvxcfg_load_choice rejects it by
// its size.
ReadResult read_file(const std::string& path, std::string& text, std::string& error) {
  HANDLE f = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return ReadResult::Missing;
    error = error_text(e);
    return ReadResult::Failed;
  }
  char buf[1024];
  DWORD n = 0;
  ReadResult r = ReadResult::Ok;
  for (;;) {
    if (!ReadFile(f, buf, sizeof buf, &n, nullptr)) {
      error = error_text(GetLastError());
      r = ReadResult::Failed;
      break;
    }
    if (n == 0) break;
    text.append(buf, n);
    if (text.size() > kMaxFile) break;
  }
  CloseHandle(f);
  return r;
}

bool make_folders(const std::string& dir, std::string& error) {
  std::wstring w = wide(dir);
  // From the first folder below the drive or share on.
  size_t pos = w.rfind(L'\\') == std::wstring::npos ? w.size() : 3;
  if (w.size() > 2 && w[0] == L'\\' && w[1] == L'\\') pos = w.find(L'\\', w.find(L'\\', 2) + 1);
  // Runs up to and including w.size(), because the last folder has no separator after it to stop
  // at.
  for (; pos != std::wstring::npos && pos <= w.size(); pos++) {
    if (pos < w.size() && w[pos] != L'\\') continue;
    std::wstring part = w.substr(0, pos);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      error = error_text(GetLastError());
      return false;
    }
  }
  // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so the end result is
  // checked to be a folder.
  DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    error = a == INVALID_FILE_ATTRIBUTES ? error_text(GetLastError()) : "not a folder";
    return false;
  }
  return true;
}

// A temporary file in the same folder, moved over the old one, so a crash
// or a full disk never leaves half a file behind.
void replace_file(const std::string& path, const std::string& text, std::string& what, std::string& error) {
  std::wstring dir = wide(path.substr(0, path.rfind(kSep)));
  wchar_t tmp[MAX_PATH + 1];
  // With 0 as the number the call picks an unused name and creates the file, which is then
  // reopened for writing. From here on, each failure has to delete it.
  if (GetTempFileNameW(dir.c_str(), L"cfg", 0, tmp) == 0) {
    what = "create", error = error_text(GetLastError());
    return;
  }
  HANDLE f = CreateFileW(tmp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
            done == text.size() && FlushFileBuffers(f);
  // Fetched before CloseHandle and DeleteFileW, which can overwrite the last error.
  DWORD e = GetLastError();
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  if (!ok) {
    DeleteFileW(tmp);
    what = "write", error = error_text(e);
    return;
  }
  // Without the replace flag the move would fail whenever a setup.cfg already exists. On success
  // what stays empty, which is how kvxcfg_save_choice recognises it.
  if (!MoveFileExW(tmp, wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    e = GetLastError();
    DeleteFileW(tmp);
    what = "rename", error = error_text(e);
  }
}

#else

// $XDG_CONFIG_HOME/solstara/setup.cfg, else ~/.config/solstara/setup.cfg
const char kSep = '/';
const char kFolder[] = "solstara";
const char kHomeVariables[] = "XDG_CONFIG_HOME and HOME";

std::string config_home() {
  // The base directory convention: a relative XDG_CONFIG_HOME is invalid.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return x;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.config";
  // Reached when HOME is unset or relative: the password database still knows the user's home. If
  // that fails too, the empty result becomes CfgLoad::NoFolder.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return std::string(pw->pw_dir) + "/.config";
  return {};
}


ReadResult read_file(const std::string& path, std::string& text, std::string& error) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path turns out to be a named pipe.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENOTDIR means a part of the path is a plain file, so setup.cfg cannot exist below it.
    // Loading stays silent; make_folders reports the obstacle when a choice is saved.
    if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
    error = std::strerror(errno);
    return ReadResult::Failed;
  }
  char buf[1024];
  int err = 0;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept aside because close below may change errno.
      err = errno;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxFile) break;
  }
  close(fd);
  if (err) {
    error = std::strerror(err);
    return ReadResult::Failed;
  }
  return ReadResult::Ok;
}

// mkdir -p; false when a part cannot be made or is no folder.
bool make_folders(const std::string& dir, std::string& error) {
  // Starts at 1 so that the leading '/' does not yield an empty name. "/home/u/.config" makes
  // "/home", "/home/u" and, at pos == size, the whole path; those already there answer EEXIST and
  // are passed over.
  for (size_t pos = 1; pos <= dir.size(); pos++) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return error = std::strerror(errno), false;
  }
  struct stat st;
  // EEXIST also comes back for a plain file, hence this check. stat follows links, so a link to a
  // folder is accepted.
  if (stat(dir.c_str(), &st) != 0) return error = std::strerror(errno), false;
  if (!S_ISDIR(st.st_mode)) return error = std::strerror(ENOTDIR), false;
  return true;
}

// write may take only part of the data, so the loop goes on from done. A result of 0 counts as
// failure, otherwise the loop could spin forever.
bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A temporary file in the same folder, renamed over the old one, so a
// crash or a full disk never leaves half a file behind.
void replace_file(const std::string& path, const std::string& text, std::string& what, std::string& error) {
  std::string tmp = path + ".XXXXXX";
  // Replaces the X's in tmp itself, so tmp holds the real name for the unlink and rename below.
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    what = "create", error = std::strerror(errno);
    return;
  }
  // mkstemp creates the file readable by its owner only, hence the fchmod. The fsync has to come
  // before the rename, or a crash could leave the final name on data that never reached the disk.
  bool ok = fchmod(fd, 0644) == 0 && write_all(fd, text) && fsync(fd) == 0;
  int saved = errno;
  // close stands first so that it runs even when an earlier step failed.
  ok = (close(fd) == 0) && ok;
  if (!ok) {
    unlink(tmp.c_str());
    what = "write", error = std::strerror(saved);
    return;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    saved = errno;
    unlink(tmp.c_str());
    what = "rename", error = std::strerror(saved);
    return;
  }
  // Make the rename itself durable.
  std::string dir = path.substr(0, path.rfind('/'));
  // Failures here are ignored: the new file is already in place under its final name.
  if (int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

#endif

// The file's text: blank lines and '#' comments, and exactly one
// "flags=VALUE" line holding a choice the dialog could have made.
bool parse_settings(const std::string& text, uint32_t& flags) {
  // kvxcfg_parse_flags stops at a zero byte, so anything behind one on the flags line would go
  // unnoticed.
  if (text.find('\0') != std::string::npos) return false;
  bool found = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // A second flags line spoils the whole file, even if it repeats the same value.
    if (line.compare(first, 6, "flags=") != 0 || found) return false;
    uint32_t v = 0;
    // 0x16 is 2 + 4 + 16, vsync, anisotropy and 1024x768, and passes. 0x18 sets two resolution
    // bits and fails, and so does 0, which has none.
    if (!kvxcfg_parse_flags(line.c_str() + first + 6, v) || !kvxcfg_valid_choice(v)) return false;
    flags = v;
    found = true;
  }
  return found;
}

}  // namespace

std::string kvxcfg_settings_path() {
  std::string home = config_home();
  if (home.empty()) return {};
  return home + kSep + kFolder + kSep + "setup.cfg";
}

CfgLoad kvxcfg_load_choice(uint32_t& flags, std::string& note) {
  std::string path = kvxcfg_settings_path();
  if (path.empty()) return CfgLoad::NoFolder;
  std::string text, error;
  switch (read_file(path, text, error)) {
  case ReadResult::Missing: return CfgLoad::Missing;
  case ReadResult::Failed:
    kvxcfg_add_note(note, "[cfg] remembered choice " + path + " cannot be read (" + error + "), ignored");
    return CfgLoad::Unreadable;
  case ReadResult::Ok: break;
  }
  // parse_settings may already have stored a value when a later line makes it fail, so it gets a
  // local and flags changes only on success.
  uint32_t v = 0;
  if (text.size() > kMaxFile || !parse_settings(text, v)) {
    kvxcfg_add_note(note, "[cfg] remembered choice " + path + " is garbled, ignored");
    return CfgLoad::Garbled;
  }
  flags = v;
  return CfgLoad::Loaded;
}

bool kvxcfg_save_choice(uint32_t flags, std::string& note) {
  std::string path = kvxcfg_settings_path();
  if (path.empty()) {
    kvxcfg_add_note(note, std::string("[cfg] no configuration folder (") + kHomeVariables +
                              " unset), the choice is not remembered");
    return false;
  }
  char line[32];
  // The longest line, "flags=0xffffffff" with its line break, is 17 characters and fits. The
  // default choice is written as 0x16.
  std::snprintf(line, sizeof line, "flags=0x%02x\n", flags);
  // The description is for people reading the file; only the flags line is read back.
  std::string text = std::string(kHeader) + "# " + kvxcfg_describe(flags) + "\n" + line;
  std::string what, error;
  // The folder must exist first, since replace_file creates its temporary file there. An empty
  // what after both steps means success.
  if (!make_folders(path.substr(0, path.rfind(kSep)), error)) what = "folder";
  else replace_file(path, text, what, error);
  if (!what.empty()) {
    kvxcfg_add_note(note, "[cfg] cannot remember the choice in " + path + " (" + what + ": " + error + ")");
    return false;
  }
  return true;
}
