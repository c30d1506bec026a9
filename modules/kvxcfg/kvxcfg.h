// Internals of the configuration module.
#pragma once
#include <cstdint>
#include <string>

// Bits of the answer.
enum : uint32_t {
  CFG_FULLSCREEN = 1,
  CFG_VSYNC = 2,
  CFG_ANISOTROPY = 4,
  CFG_800 = 8,
  CFG_1024 = 16,
  CFG_1280 = 32,
  CFG_1600 = 64,
};

// The answer used without a display and without a remembered choice.
constexpr uint32_t CFG_DEFAULT = CFG_1024 | CFG_VSYNC | CFG_ANISOTROPY;

// Decimal, or hexadecimal with 0x; false for anything else.
bool kvxcfg_parse_flags(const char* text, uint32_t& flags);
// Shows the setup dialog (or answers without one when there is no display);
// appends what it did to note.
uint32_t kvxcfg_dialog(std::string& note);
// Where the last choice is remembered.
std::string kvxcfg_settings_path();
bool kvxcfg_load_choice(uint32_t& flags);
bool kvxcfg_save_choice(uint32_t flags);
