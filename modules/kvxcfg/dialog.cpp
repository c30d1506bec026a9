// The setup dialog of the configuration module.
#include "kvxcfg/kvxcfg.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

std::string kvxcfg_settings_path() {
  std::string dir;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) dir = x;
  else if (const char* h = std::getenv("HOME"); h && *h) dir = std::string(h) + "/.config";
  else dir = ".";
  return dir + "/solstara/setup.cfg";
}

bool kvxcfg_load_choice(uint32_t& flags) {
  FILE* f = std::fopen(kvxcfg_settings_path().c_str(), "r");
  if (!f) return false;
  char buf[64] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  uint32_t v = 0;
  if (!kvxcfg_parse_flags(buf, v) || v == 0) return false;
  flags = v;
  return true;
}

bool kvxcfg_save_choice(uint32_t flags) {
  std::string path = kvxcfg_settings_path();
  std::string dir = path.substr(0, path.rfind('/'));
  std::string parent = dir.substr(0, dir.rfind('/'));
  mkdir(parent.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  bool ok = std::fprintf(f, "%u\n", flags) > 0;
  ok = (std::fclose(f) == 0) && ok;
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

uint32_t kvxcfg_dialog(std::string& note) {
  uint32_t flags = CFG_DEFAULT;
  bool remembered = kvxcfg_load_choice(flags);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    note += std::string(note.empty() ? "" : "; ") + "[cfg] no display: " +
            (remembered ? "using the remembered choice " : "using the windowed default ") + std::to_string(flags);
    return flags;
  }
  note += std::string(note.empty() ? "" : "; ") + "[cfg] flags " + std::to_string(flags);
  return flags;
}
