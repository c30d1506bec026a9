// The configuration module's interface: the flag bits its answer is made of
// and the entry points the program resolves by name from modules/libkvxcfg.so.
#pragma once
#include <cstdint>

// Bits of the answer. 0 means the viewer cancelled.
enum : uint32_t {
  CFG_FULLSCREEN = 1,
  CFG_VSYNC = 2,     // swap interval 1, set every frame
  CFG_ANISOTROPY = 4,
  CFG_800 = 8,       // the resolution bits: the largest one set wins
  CFG_1024 = 16,
  CFG_1280 = 32,
  CFG_1600 = 64,
  // With full screen, keep the desktop's display mode and show the 4:3
  // picture centred with black bars, instead of switching the display to the
  // chosen resolution. Off by default; the dialog offers it as "Keep 4:3
  // (desktop mode)".
  CFG_KEEP_ASPECT = 128,
};

// Configuration(): the flags, after the dialog or from SOLSTARA_CONFIG.
typedef uint32_t (*Configuration_t)();
// ConfigurationNote(): what the last answer was based on, for the log (may be empty).
typedef const char* (*ConfigurationNote_t)();
