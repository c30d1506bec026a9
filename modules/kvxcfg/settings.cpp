// The remembered choice: one small text file in the user's configuration
// folder. Whatever is found there is checked; a bad file only costs the
// viewer the remembered choice, never the run.
#include "kvxcfg/kvxcfg.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Larger than any file we write by far; a bigger one is not ours.
constexpr size_t kMaxFile = 4096;

const char kHeader[] = "# Solstara 2006 Invitation - setup: the last choice of the setup dialog\n";

std::string config_home() {
  // The base directory convention: a relative XDG_CONFIG_HOME is invalid.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return x;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.config";
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return std::string(pw->pw_dir) + "/.config";
  return {};
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// mkdir -p; false with errno set when a part cannot be made or is no folder.
bool make_folders(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); pos++) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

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

// The file's text: blank lines and '#' comments, and exactly one
// "flags=VALUE" line holding a choice the dialog could have made.
bool parse_settings(const std::string& text, uint32_t& flags) {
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
    if (line.compare(first, 6, "flags=") != 0 || found) return false;
    uint32_t v = 0;
    if (!kvxcfg_parse_flags(line.c_str() + first + 6, v) || !kvxcfg_valid_choice(v)) return false;
    flags = v;
    found = true;
  }
  return found;
}

}  // namespace

std::string kvxcfg_settings_path() {
  std::string home = config_home();
  return home.empty() ? std::string() : home + "/solstara/setup.cfg";
}

CfgLoad kvxcfg_load_choice(uint32_t& flags, std::string& note) {
  std::string path = kvxcfg_settings_path();
  if (path.empty()) return CfgLoad::NoFolder;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return CfgLoad::Missing;
    kvxcfg_add_note(note, "[cfg] remembered choice " + path + " cannot be read (" + std::strerror(errno) + "), ignored");
    return CfgLoad::Unreadable;
  }
  std::string text;
  char buf[1024];
  int err = 0;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxFile) break;
  }
  close(fd);
  if (err) {
    kvxcfg_add_note(note, "[cfg] remembered choice " + path + " cannot be read (" + std::strerror(err) + "), ignored");
    return CfgLoad::Unreadable;
  }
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
    kvxcfg_add_note(note, "[cfg] no configuration folder (XDG_CONFIG_HOME and HOME unset), the choice is not remembered");
    return false;
  }
  std::string dir = folder_of(path);
  auto fail = [&](const char* what) {
    kvxcfg_add_note(note, "[cfg] cannot remember the choice in " + path + " (" + what + ": " + std::strerror(errno) + ")");
    return false;
  };
  if (!make_folders(dir)) return fail("folder");
  // A temporary file in the same folder, renamed over the old one, so a
  // crash or a full disk never leaves half a file behind.
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return fail("create");
  char line[32];
  std::snprintf(line, sizeof line, "flags=0x%02x\n", flags);
  std::string text = std::string(kHeader) + "# " + kvxcfg_describe(flags) + "\n" + line;
  bool ok = fchmod(fd, 0644) == 0 && write_all(fd, text) && fsync(fd) == 0;
  int saved = errno;
  ok = (close(fd) == 0) && ok;
  if (!ok) {
    unlink(tmp.c_str());
    errno = saved;
    return fail("write");
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    return fail("rename");
  }
  // Make the rename itself durable.
  if (int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}
