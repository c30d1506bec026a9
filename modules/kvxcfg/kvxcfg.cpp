// The configuration module: asks the viewer for the screen mode and options
// and answers them as flags. SOLSTARA_CONFIG answers directly (unattended runs).
#include "kvxcfg/kvxcfg.h"
#include "module_export.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
std::string g_note;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Parsed by hand: strtoul would take signs, blanks after a sign and a
// leading "0x" with no digits, none of which is a number of flags.
bool kvxcfg_parse_flags(const char* text, uint32_t& flags) {
  if (!text) return false;
  const char* p = text;
  while (blank(*p)) p++;
  uint32_t base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint64_t v = 0;
  int digits = 0;
  for (;; p++, digits++) {
    int d = hex_digit(*p);
    if (d < 0 || static_cast<uint32_t>(d) >= base) break;
    v = v * base + static_cast<uint32_t>(d);
    if (v > 0xffffffffull) return false;
  }
  if (digits == 0) return false;
  while (blank(*p)) p++;
  if (*p) return false;
  flags = static_cast<uint32_t>(v);
  return true;
}

bool kvxcfg_valid_choice(uint32_t flags) {
  uint32_t res = flags & CFG_RESOLUTIONS;
  return (flags & ~CFG_KNOWN) == 0 && res != 0 && (res & (res - 1)) == 0;
}

std::string kvxcfg_describe(uint32_t flags) {
  // The largest resolution bit wins, as in the program.
  std::string s = "no resolution";
  if (flags & CFG_800) s = "800x600";
  if (flags & CFG_1024) s = "1024x768";
  if (flags & CFG_1280) s = "1280x1024";
  if (flags & CFG_1600) s = "1600x1200";
  s += (flags & CFG_FULLSCREEN) ? " full screen" : " windowed";
  s += (flags & CFG_VSYNC) ? ", vsync on" : ", vsync off";
  s += (flags & CFG_ANISOTROPY) ? ", anisotropy on" : ", anisotropy off";
  if (flags & CFG_KEEP_ASPECT) s += ", keep 4:3";
  return s;
}

void kvxcfg_add_note(std::string& note, const std::string& line) {
  if (!note.empty()) note += '\n';
  note += line;
}

MODULE_EXPORT uint32_t Configuration() {
  g_note.clear();
  uint32_t flags = 0;
  if (const char* env = std::getenv("SOLSTARA_CONFIG")) {
    if (kvxcfg_parse_flags(env, flags)) {
      kvxcfg_add_note(g_note, "[cfg] flags from SOLSTARA_CONFIG: " + std::to_string(flags) +
                                  (flags == 0 ? " (the setup cancelled)" : ""));
      return flags;
    }
    kvxcfg_add_note(g_note, std::string("[cfg] SOLSTARA_CONFIG is not a number (\"") + env + "\"), ignored");
  }
  return kvxcfg_dialog(g_note);
}

MODULE_EXPORT const char* ConfigurationNote() { return g_note.c_str(); }
