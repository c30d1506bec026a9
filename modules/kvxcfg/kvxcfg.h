// Internals of the configuration module: the remembered choice, the setup
// dialog and the little bitmap font it draws with (the answer's flag bits are
// its interface, kvxcfg_api.h). Only Configuration() and ConfigurationNote()
// leave the module.
#pragma once
#include "kvxcfg/kvxcfg_api.h"

#include <cstdint>
#include <string>

struct SDL_Renderer;

constexpr uint32_t CFG_RESOLUTIONS = CFG_800 | CFG_1024 | CFG_1280 | CFG_1600;
// Every bit the dialog can answer.
constexpr uint32_t CFG_KNOWN = CFG_FULLSCREEN | CFG_VSYNC | CFG_ANISOTROPY | CFG_RESOLUTIONS | CFG_KEEP_ASPECT;
// The answer used without a display and without a remembered choice:
// 1024x768 windowed, vsync on, anisotropy on.
constexpr uint32_t CFG_DEFAULT = CFG_1024 | CFG_VSYNC | CFG_ANISOTROPY;

// ---- flags (kvxcfg.cpp)

// Decimal, or hexadecimal with 0x, with optional blanks around; false for
// anything else (signs, other characters, more than 32 bits).
bool kvxcfg_parse_flags(const char* text, uint32_t& flags);
// A choice the dialog could have made: known bits only and exactly one
// resolution bit.
bool kvxcfg_valid_choice(uint32_t flags);
// "1024x768 windowed, vsync on, anisotropy on" for notes.
std::string kvxcfg_describe(uint32_t flags);
// Appends one line to the note.
void kvxcfg_add_note(std::string& note, const std::string& line);

// ---- the remembered choice (settings.cpp)

enum class CfgLoad { Loaded, Missing, Unreadable, Garbled, NoFolder };

// $XDG_CONFIG_HOME/solstara/setup.cfg, else ~/.config/solstara/setup.cfg
// (%APPDATA%\Solstara\setup.cfg on Windows);
// empty when there is no configuration folder to be found.
std::string kvxcfg_settings_path();
// Reads the remembered choice into flags (left alone unless Loaded). An
// unreadable or garbled file is noted and ignored.
CfgLoad kvxcfg_load_choice(uint32_t& flags, std::string& note);
// Writes the choice atomically (temporary file, then rename), creating the
// folder. A failure is noted and returns false.
bool kvxcfg_save_choice(uint32_t flags, std::string& note);

// ---- the dialog (dialog.cpp)

// The controls in keyboard order.
enum CfgControl {
  CFG_CTL_RESOLUTION,  // the radio group
  CFG_CTL_FULLSCREEN,
  CFG_CTL_VSYNC,
  CFG_CTL_ANISOTROPY,
  CFG_CTL_KEEP_ASPECT,
  CFG_CTL_RUN,
  CFG_CTL_CANCEL,
  CFG_CTL_COUNT
};

// Clickable items: 4 radio rows, 4 check-box rows, Run, Cancel.
enum : int { CFG_ITEM_RADIO = 0, CFG_ITEM_CHECK = 4, CFG_ITEM_RUN = 8, CFG_ITEM_CANCEL = 9, CFG_ITEM_COUNT = 10 };

struct CfgRect {
  int x, y, w, h;
};

struct CfgDialog {
  int resolution = 1;  // 0..3: 800x600, 1024x768, 1280x1024, 1600x1200
  bool option[4] = {false, true, true, false};  // full screen, vsync, anisotropy, keep 4:3
  // Whether each size fits the desktop as a window, frame included. One that
  // does not can only be chosen with full screen; 800x600 always can.
  bool fits[4] = {true, true, true, true};
  int focus = CFG_CTL_RESOLUTION;
  int hover = -1;    // item under the mouse
  int pressed = -1;  // item the mouse button went down on
};

enum class CfgAction { None, Run, Cancel };

// Keeps keys that were already down when the dialog got the keyboard (the
// Enter that started the program, a key stuck down) from acting: a key
// pressed within the settling time after the focus arrived counts only once
// it has been released and pressed again. Held Enter, Space and Escape do
// not repeat. Times are SDL event timestamps in milliseconds.
struct CfgKeyFilter {
  static constexpr uint32_t settle_ms = 250;
  uint32_t focus_ms = 0;
  int held[8] = {};
  int held_count = 0;
  void focus(uint32_t ms);
  // True when a key-down should reach the dialog.
  bool down(int key, bool repeat, uint32_t ms);
  void up(int key);
};

constexpr int CFG_DIALOG_W = 620;
constexpr int CFG_DIALOG_H = 330;

CfgDialog cfg_dialog_from_flags(uint32_t flags);
// Which sizes fit a desktop whose usable area is usable_w x usable_h in a
// window with the given frame (the window manager's title bar and edges).
void cfg_dialog_measure(CfgDialog& d, int usable_w, int usable_h, int frame_w, int frame_h);
// True when the size can be chosen with the options as they are.
bool cfg_dialog_allowed(const CfgDialog& d, int resolution);
uint32_t cfg_dialog_flags(const CfgDialog& d);
// key is an SDL keycode.
CfgAction cfg_dialog_key(CfgDialog& d, int key, bool shift);
// A mouse button going down (down = true) or up at x, y.
CfgAction cfg_dialog_button(CfgDialog& d, int x, int y, bool down);
void cfg_dialog_motion(CfgDialog& d, int x, int y);
CfgRect cfg_dialog_item_rect(int item);
int cfg_dialog_hit(int x, int y);
void cfg_dialog_draw(SDL_Renderer* r, const CfgDialog& d);
// Every text the dialog shows, for checking the font covers it.
extern const char* const cfg_dialog_texts[];
extern const int cfg_dialog_text_count;

// Whether a dialog can be shown at all; why not, when not.
bool kvxcfg_display_available(std::string& why);
// Remembers the choice and notes it; the answer stands whatever the save did.
uint32_t kvxcfg_finish_run(uint32_t flags, std::string& note);
// Shows the setup dialog (or answers without one when there is no display);
// appends what it did to note. 0 when the viewer cancelled.
uint32_t kvxcfg_dialog(std::string& note);

// ---- the bitmap font (font.cpp)

// Glyphs are 5 pixels wide, 7 tall above the baseline and 2 below it, on a
// 6-pixel pitch; each font pixel is scale x scale screen pixels.
constexpr int CFG_GLYPH_W = 5;
constexpr int CFG_GLYPH_H = 7;
constexpr int CFG_GLYPH_ROWS = 9;
bool cfg_font_has(char ch);
// Rows of a glyph, bit 4 = leftmost pixel; '?' for a character without one.
const uint8_t* cfg_font_glyph(char ch);
// True when every glyph in the table is well formed.
bool cfg_font_table_ok();
int cfg_text_width(const std::string& text, int scale);
// Draws text with its top-left at x, y in the renderer's current colour.
void cfg_draw_text(SDL_Renderer* r, int x, int y, const std::string& text, int scale);
