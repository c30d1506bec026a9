// The configuration module: asks the viewer for the screen mode and options
// and answers them as flags. SOLSTARA_CONFIG answers directly (unattended runs).
#include "kvxcfg/kvxcfg.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#define CFG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_note;
}

bool kvxcfg_parse_flags(const char* text, uint32_t& flags) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') text++;
  if (!*text) return false;
  char* end = nullptr;
  int base = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, base);
  while (end && (*end == ' ' || *end == '\t' || *end == '\n')) end++;
  if (errno || !end || *end || text[0] == '-' || v > 0xffffffffull) return false;
  flags = static_cast<uint32_t>(v);
  return true;
}

CFG_EXPORT uint32_t Configuration() {
  uint32_t flags = 0;
  if (const char* env = std::getenv("SOLSTARA_CONFIG")) {
    if (kvxcfg_parse_flags(env, flags)) {
      g_note = "[cfg] flags from SOLSTARA_CONFIG: " + std::to_string(flags);
      return flags;
    }
    g_note = std::string("[cfg] SOLSTARA_CONFIG is not a number (\"") + env + "\"), ignored";
  }
  return kvxcfg_dialog(g_note);
}

CFG_EXPORT const char* ConfigurationNote() { return g_note.c_str(); }
