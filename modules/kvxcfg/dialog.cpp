// The setup dialog: a small window drawn with SDL's 2D renderer and our own
// font. The dialog's state and its answers to keys and clicks are plain
// functions, so they can be checked without a screen.
#include "kvxcfg/kvxcfg.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The same string serves as the window's title and as the text in the band at its top.
const char kTitle[] = "Solstara 2006 Invitation - setup";
// Entry i here belongs with entry i of kResolutionText and kResolutionSize, and i is also the
// radio row and CfgDialog::resolution, so the three tables must be reordered together.
const uint32_t kResolutionBits[4] = {CFG_800, CFG_1024, CFG_1280, CFG_1600};
const char* const kResolutionText[4] = {"800 x 600", "1024 x 768", "1280 x 1024", "1600 x 1200"};
// The order is fixed by other code: cfg_dialog_allowed reads option[0] as full screen, and a
// checkbox's index is its control's distance from CFG_CTL_FULLSCREEN.
const uint32_t kOptionBits[4] = {CFG_FULLSCREEN, CFG_VSYNC, CFG_ANISOTROPY, CFG_KEEP_ASPECT};
const char* const kOptionText[4] = {"Full screen", "Vertical sync", "Anisotropic filtering", "Keep 4:3 (desktop mode)"};
const char kHint1[] = "Tab, arrows: move   Space: toggle";
const char kHint2[] = "Enter: Run   Esc: Cancel";
const char kTooLarge[] = "Grey sizes do not fit this desktop in a window: full screen only";
// Sizes must rise with the index. keep_allowed steps down to find a smaller one, and
// cfg_dialog_draw tests only the last to learn whether any is ruled out.
const int kResolutionSize[4][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};

// Layout, in window pixels.
constexpr int kScale = 2;         // font scale of every text but the hint
constexpr int kBandH = 52;        // title band
constexpr int kGroupY = 78;       // top edge of the two group boxes
// Holds four rows: the last ends at 98 + 3 * 34 + 30 = 230 and the box at 78 + 168 = 246. The
// small note about sizes starts at 254, above the buttons at 270.
constexpr int kGroupH = 168;
constexpr int kRowY = 98;         // first row inside a group
constexpr int kRowPitch = 34;
constexpr int kRowH = 30;
constexpr int kResX = 20, kResW = 200;
constexpr int kOptX = 236, kOptW = CFG_DIALOG_W - 20 - kOptX;
constexpr int kButtonY = 270, kButtonW = 120, kButtonH = 40;

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kBack{240, 240, 243}, kBand{24, 32, 56}, kBandText{246, 246, 250}, kStripe{232, 124, 40},
    kFrame{188, 191, 200}, kText{30, 30, 38}, kHintText{104, 108, 120}, kAccent{40, 92, 190},
    kFocusFill{218, 229, 248}, kHoverFill{230, 234, 242}, kMark{84, 90, 104}, kWhite{255, 255, 255},
    kButtonFill{252, 252, 253}, kButtonHover{236, 242, 252}, kButtonDown{200, 214, 240}, kButtonFrame{138, 142, 156};

void color(SDL_Renderer* r, Rgb c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255); }

void fill(SDL_Renderer* r, CfgRect a, Rgb c) {
  color(r, c);
  SDL_Rect s{a.x, a.y, a.w, a.h};
  SDL_RenderFillRect(r, &s);
}

// A frame of the given thickness inside the rectangle.
void frame(SDL_Renderer* r, CfgRect a, Rgb c, int thick = 1) {
  color(r, c);
  for (int i = 0; i < thick; i++) {
    SDL_Rect s{a.x + i, a.y + i, a.w - 2 * i, a.h - 2 * i};
    SDL_RenderDrawRect(r, &s);
  }
}

// A filled disc of diameter 2 * rad + 1 centred on the pixel cx, cy.
void disc(SDL_Renderer* r, int cx, int cy, int rad, Rgb c) {
  color(r, c);
  for (int dy = -rad; dy <= rad; dy++) {
    // The extra half pixel rounds the disc off. With rad 4 the top row has h = 20.25 - 16 = 4.25,
    // so dx = 2 and the row is 5 pixels wide; a plain radius would leave a single pixel sticking
    // out.
    double h = (rad + 0.5) * (rad + 0.5) - dy * dy;
    int dx = static_cast<int>(std::sqrt(h > 0 ? h : 0));
    SDL_RenderDrawLine(r, cx - dx, cy + dy, cx + dx, cy + dy);
  }
}

void text(SDL_Renderer* r, int x, int y, const std::string& s, Rgb c, int scale = kScale) {
  color(r, c);
  cfg_draw_text(r, x, y, s, scale);
}

// Text vertically centred in a row (the glyph body, not the descenders).
int text_y(const CfgRect& row, int scale = kScale) { return row.y + (row.h - CFG_GLYPH_H * scale) / 2; }

// Maps a clickable item to the control that takes the focus. The four radio rows share one
// control, while each checkbox and button has its own. Callers must rule out -1 first, since it
// would pass for a radio row.
int control_of_item(int item) {
  if (item < CFG_ITEM_CHECK) return CFG_CTL_RESOLUTION;
  if (item < CFG_ITEM_RUN) return CFG_CTL_FULLSCREEN + (item - CFG_ITEM_CHECK);
  return item == CFG_ITEM_RUN ? CFG_CTL_RUN : CFG_CTL_CANCEL;
}

void draw_group(SDL_Renderer* r, int x, int w, const char* label) {
  frame(r, {x, kGroupY, w, kGroupH}, kFrame);
  // The label sits on the top edge, on a patch of background.
  int tw = cfg_text_width(label, kScale);
  // Has to come after the frame and before the text, as it wipes out the piece of the edge behind
  // the label. The text starts 6 pixels into the patch and leaves 6 after it.
  fill(r, {x + 8, kGroupY - 8, tw + 12, 16}, kBack);
  text(r, x + 14, kGroupY - CFG_GLYPH_H * kScale / 2, label, kBand);
}

// Focus wins over hover, so a focused row looks the same with the mouse on it. A row with neither
// is left as the plain background.
void draw_row_back(SDL_Renderer* r, const CfgDialog& d, int item, bool focused) {
  CfgRect row = cfg_dialog_item_rect(item);
  if (focused) {
    fill(r, row, kFocusFill);
    frame(r, row, kAccent);
  } else if (d.hover == item) {
    fill(r, row, kHoverFill);
  }
}

void draw_button(SDL_Renderer* r, const CfgDialog& d, int item, const char* label, bool is_default) {
  CfgRect b = cfg_dialog_item_rect(item);
  bool focused = d.focus == control_of_item(item);
  // Drawn pressed only while the pointer is still over the item, matching cfg_dialog_button, where
  // a release elsewhere does nothing.
  bool down = d.pressed == item && d.hover == item;
  Rgb back = down ? kButtonDown : focused ? kAccent : d.hover == item ? kButtonHover : kButtonFill;
  fill(r, b, back);
  if (focused) frame(r, b, kBand, 2);
  else frame(r, b, is_default ? kBand : kButtonFrame, is_default ? 2 : 1);
  int tw = cfg_text_width(label, kScale);
  // White is for the dark accent fill of a focused button. A pressed one has a pale fill even when
  // focused, so it keeps the dark text.
  text(r, b.x + (b.w - tw) / 2, text_y(b), label, focused && !down ? kWhite : kText);
}

}  // namespace

// Holds each string that cfg_dialog_draw puts on screen. The group and button labels are repeated
// there as literals, so a changed or added text must be entered in both places.
const char* const cfg_dialog_texts[] = {kTitle,         "Resolution",   "Options",      "Run",
                                        "Cancel",       kHint1,         kHint2,         kResolutionText[0],
                                        kResolutionText[1], kResolutionText[2], kResolutionText[3], kOptionText[0],
                                        kOptionText[1], kOptionText[2], kOptionText[3], kTooLarge};
const int cfg_dialog_text_count = sizeof cfg_dialog_texts / sizeof cfg_dialog_texts[0];

// Flags that are not a valid choice are replaced as a whole by the default, not repaired bit by
// bit. The size is not held against the desktop here; the first cfg_dialog_measure does that.
CfgDialog cfg_dialog_from_flags(uint32_t flags) {
  CfgDialog d;
  if (!kvxcfg_valid_choice(flags)) flags = CFG_DEFAULT;
  for (int i = 0; i < 4; i++) {
    if (flags & kResolutionBits[i]) d.resolution = i;
    d.option[i] = (flags & kOptionBits[i]) != 0;
  }
  return d;
}

namespace {
// A window cannot hold a size that does not fit: the largest that does
// takes its place.
void keep_allowed(CfgDialog& d) {
  while (d.resolution > 0 && !cfg_dialog_allowed(d, d.resolution)) d.resolution--;
}
}  // namespace

// Full screen permits every size, and the smallest is permitted even where it does not fit. The
// loops in keep_allowed and cfg_dialog_key rely on that to end.
bool cfg_dialog_allowed(const CfgDialog& d, int resolution) {
  return d.option[0] || resolution == 0 || d.fits[resolution & 3];
}

// The frame arguments are the sums of both sides. With a frame of 2 x 30, 1280 x 1024 needs 1282 x
// 1054 and fails on a usable area of 1280 x 1024, so a windowed choice of it drops to 1024 x 768.
// A later, roomier measurement does not raise it again.
void cfg_dialog_measure(CfgDialog& d, int usable_w, int usable_h, int frame_w, int frame_h) {
  for (int i = 0; i < 4; i++)
    d.fits[i] = kResolutionSize[i][0] + frame_w <= usable_w && kResolutionSize[i][1] + frame_h <= usable_h;
  keep_allowed(d);
}

// The inverse of cfg_dialog_from_flags: one resolution bit, plus a bit for each ticked option.
uint32_t cfg_dialog_flags(const CfgDialog& d) {
  uint32_t flags = kResolutionBits[d.resolution & 3];
  for (int i = 0; i < 4; i++)
    if (d.option[i]) flags |= kOptionBits[i];
  return flags;
}

CfgAction cfg_dialog_key(CfgDialog& d, int key, bool shift) {
  switch (key) {
    case SDLK_ESCAPE:
      return CfgAction::Cancel;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // Run is the default button; Enter on Cancel cancels.
      return d.focus == CFG_CTL_CANCEL ? CfgAction::Cancel : CfgAction::Run;
    case SDLK_SPACE:
      if (d.focus >= CFG_CTL_FULLSCREEN && d.focus <= CFG_CTL_KEEP_ASPECT) d.option[d.focus - CFG_CTL_FULLSCREEN] ^= true;
      // Space may just have turned full screen off, leaving a size that no window can hold.
      // Turning it on again does not bring the larger size back.
      keep_allowed(d);
      if (d.focus == CFG_CTL_RUN) return CfgAction::Run;
      if (d.focus == CFG_CTL_CANCEL) return CfgAction::Cancel;
      return CfgAction::None;
    case SDLK_TAB:
      // Adding CFG_CTL_COUNT - 1 is a step back that never goes negative: from control 0 it wraps
      // to the last one.
      d.focus = (d.focus + (shift ? CFG_CTL_COUNT - 1 : 1)) % CFG_CTL_COUNT;
      return CfgAction::None;
    case SDLK_UP:
    case SDLK_LEFT:
    case SDLK_DOWN:
    case SDLK_RIGHT: {
      // Adding 3 modulo 4 is one step back. If only sizes 0 and 1 are allowed, Down from 1 passes
      // over 2 and 3 and lands on 0.
      bool back = key == SDLK_UP || key == SDLK_LEFT;
      // Inside the radio group the arrows pick the resolution; elsewhere
      // they move between the controls.
      if (d.focus == CFG_CTL_RESOLUTION) {
        // Round the group, past the sizes that cannot be chosen.
        do d.resolution = (d.resolution + (back ? 3 : 1)) % 4;
        while (!cfg_dialog_allowed(d, d.resolution));
      } else
        d.focus = (d.focus + (back ? CFG_CTL_COUNT - 1 : 1)) % CFG_CTL_COUNT;
      return CfgAction::None;
    }
    default:
      return CfgAction::None;
  }
}

// Starts the settling time anew. The dialog calls it on opening and whenever its window gains the
// focus.
void CfgKeyFilter::focus(uint32_t ms) { focus_ms = ms; }

// Tells whether a key press should reach the dialog. A key that arrives while the focus settles is
// remembered as held and stays ignored, repeats included, until up sees its release. An Enter
// still down from before the dialog opened therefore cannot answer it.
bool CfgKeyFilter::down(int key, bool repeat, uint32_t ms) {
  for (int i = 0; i < held_count; i++)
    if (held[i] == key) return false;
  // Signed, so an event stamped before the focus counts as settling too.
  if (static_cast<int32_t>(ms - focus_ms) < static_cast<int32_t>(settle_ms)) {
    // With the list full the press is still dropped, only not remembered.
    if (held_count < static_cast<int>(std::size(held))) held[held_count++] = key;
    return false;
  }
  // Holding one of these keys counts once; otherwise a held Space would keep flipping its
  // checkbox. Tab and the arrows may repeat, as they only move.
  bool acts = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE || key == SDLK_ESCAPE;
  return !(repeat && acts);
}

void CfgKeyFilter::up(int key) {
  for (int i = 0; i < held_count;) {
    // The last entry fills the gap and i stays put, so the moved entry is examined too. The order
    // of the list carries no meaning.
    if (held[i] == key) held[i] = held[--held_count];
    else i++;
  }
}

// Both drawing and hit testing take their rectangles from here, so what is shown and what can be
// clicked stay together. The third checkbox, for example, starts at y = 98 + 2 * 34 = 166. An
// unknown item gets an empty rectangle, which no point can hit.
CfgRect cfg_dialog_item_rect(int item) {
  if (item >= CFG_ITEM_RADIO && item < CFG_ITEM_CHECK)
    return {kResX + 8, kRowY + (item - CFG_ITEM_RADIO) * kRowPitch, kResW - 16, kRowH};
  if (item >= CFG_ITEM_CHECK && item < CFG_ITEM_RUN)
    return {kOptX + 8, kRowY + (item - CFG_ITEM_CHECK) * kRowPitch, kOptW - 16, kRowH};
  if (item == CFG_ITEM_RUN) return {CFG_DIALOG_W - 20 - 2 * kButtonW - 12, kButtonY, kButtonW, kButtonH};
  if (item == CFG_ITEM_CANCEL) return {CFG_DIALOG_W - 20 - kButtonW, kButtonY, kButtonW, kButtonH};
  return {0, 0, 0, 0};
}

int cfg_dialog_hit(int x, int y) {
  for (int i = 0; i < CFG_ITEM_COUNT; i++) {
    CfgRect a = cfg_dialog_item_rect(i);
    // Right and bottom edges are exclusive. The first row covers y 98 to 127 and the next starts
    // at 132, so a click at 130 hits nothing.
    if (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h) return i;
  }
  return -1;
}

void cfg_dialog_motion(CfgDialog& d, int x, int y) { d.hover = cfg_dialog_hit(x, y); }

// As with any push button: the press takes the focus, the release over the
// same item acts, moving off before the release takes it back.
CfgAction cfg_dialog_button(CfgDialog& d, int x, int y, bool down) {
  int item = cfg_dialog_hit(x, y);
  d.hover = item;
  if (down) {
    d.pressed = item;
    if (item >= 0) d.focus = control_of_item(item);
    return CfgAction::None;
  }
  // Cleared before any test, so each release ends the press, even one outside all items. A release
  // whose press began elsewhere finds -1 or another item and does nothing.
  int pressed = d.pressed;
  d.pressed = -1;
  if (item < 0 || item != pressed) return CfgAction::None;
  if (item < CFG_ITEM_CHECK) {
    // A click on a greyed size leaves the resolution alone, though the press has already moved the
    // focus to the group.
    if (cfg_dialog_allowed(d, item - CFG_ITEM_RADIO)) d.resolution = item - CFG_ITEM_RADIO;
  } else if (item < CFG_ITEM_RUN) {
    d.option[item - CFG_ITEM_CHECK] ^= true;
    keep_allowed(d);
  }
  else return item == CFG_ITEM_RUN ? CfgAction::Run : CfgAction::Cancel;
  return CfgAction::None;
}

// Paints the whole window anew from the state and changes none of it. Later calls cover earlier
// ones, so backgrounds come before the marks and texts on them.
void cfg_dialog_draw(SDL_Renderer* r, const CfgDialog& d) {
  color(r, kBack);
  SDL_RenderClear(r);

  fill(r, {0, 0, CFG_DIALOG_W, kBandH}, kBand);
  fill(r, {0, kBandH, CFG_DIALOG_W, 3}, kStripe);
  text(r, 20, (kBandH - CFG_GLYPH_H * kScale) / 2, kTitle, kBandText);

  draw_group(r, kResX, kResW, "Resolution");
  draw_group(r, kOptX, kOptW, "Options");

  for (int i = 0; i < 4; i++) {
    int item = CFG_ITEM_RADIO + i;
    // Of the radio rows only the chosen one shows the focus, because the arrows move the choice
    // itself.
    draw_row_back(r, d, item, d.focus == CFG_CTL_RESOLUTION && d.resolution == i);
    CfgRect row = cfg_dialog_item_rect(item);
    int cx = row.x + 16, cy = row.y + row.h / 2;
    // White over the larger disc leaves a ring two pixels wide, and the chosen row gets a dot in
    // the middle.
    disc(r, cx, cy, 9, kMark);
    disc(r, cx, cy, 7, kWhite);
    if (d.resolution == i) disc(r, cx, cy, 4, kAccent);
    text(r, row.x + 34, text_y(row), kResolutionText[i], cfg_dialog_allowed(d, i) ? kText : kFrame);
  }
  // Testing the largest size is enough: if any size is ruled out, this one is as well.
  if (!cfg_dialog_allowed(d, 3)) text(r, kResX, kGroupY + kGroupH + 8, kTooLarge, kHintText, 1);

  for (int i = 0; i < 4; i++) {
    int item = CFG_ITEM_CHECK + i;
    draw_row_back(r, d, item, d.focus == CFG_CTL_FULLSCREEN + i);
    CfgRect row = cfg_dialog_item_rect(item);
    CfgRect box{row.x + 7, row.y + (row.h - 19) / 2, 19, 19};
    fill(r, box, kWhite);
    frame(r, box, kMark, 2);
    if (d.option[i]) {
      // A tick, three pixels thick.
      color(r, kAccent);
      for (int t = 0; t < 3; t++) {
        SDL_RenderDrawLine(r, box.x + 4, box.y + 8 + t, box.x + 8, box.y + 12 + t);
        SDL_RenderDrawLine(r, box.x + 8, box.y + 12 + t, box.x + 15, box.y + 4 + t);
      }
    }
    text(r, row.x + 34, text_y(row), kOptionText[i], kText);
  }

  text(r, 20, kButtonY + 8, kHint1, kHintText, 1);
  text(r, 20, kButtonY + 24, kHint2, kHintText, 1);
  draw_button(r, d, CFG_ITEM_RUN, "Run", true);
  draw_button(r, d, CFG_ITEM_CANCEL, "Cancel", false);
}

// Looks only at the environment, before SDL is started, and sets why only when it returns false.
// True means that trying is worthwhile; kvxcfg_dialog still checks the driver SDL really picked.
bool kvxcfg_display_available(std::string& why) {
  if (const char* drv = std::getenv("SDL_VIDEODRIVER"); drv && *drv) {
    // SDL takes a list; the first name is the one it tries first.
    std::string first(drv, std::strcspn(drv, ","));
    // The cast matters: tolower is undefined for a negative char. Lower case lets "Dummy" match as
    // well.
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (first == "offscreen" || first == "dummy") {
      why = "SDL_VIDEODRIVER is " + first;
      return false;
    }
  }
#ifndef _WIN32 // Windows always has its desktop
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // One of the two is enough, and a variable set to an empty string counts as unset.
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    why = "DISPLAY and WAYLAND_DISPLAY are unset";
    return false;
  }
#endif
  return true;
}

uint32_t kvxcfg_finish_run(uint32_t flags, std::string& note) {
  std::string line = "[cfg] setup dialog: Run with flags " + std::to_string(flags) + " (" + kvxcfg_describe(flags) + ")";
  // A failed save only leaves out this part of the log line; the chosen flags are returned either
  // way.
  if (kvxcfg_save_choice(flags, note)) line += ", remembered in " + kvxcfg_settings_path();
  kvxcfg_add_note(note, line);
  return flags;
}

namespace {

// What the dialog started, undone in reverse whatever way it ends, so the
// program can start SDL video and open its own window afterwards.
struct VideoSession {
  // Set only once SDL_InitSubSystem has succeeded, so that the destructor does not undo a start
  // that never happened.
  bool started = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  ~VideoSession() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (started) {
      // Nothing of the dialog's may reach the program's event loop.
      SDL_PumpEvents();
      // The pump before this brings waiting system events into the queue, so the flush catches
      // them too. Both must run before the video subsystem is shut down.
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
};

// Measures the desktop the dialog is on and the frame the window manager
// gave the dialog's window (known only once the frame exists, so asked again
// while the dialog runs); logs what the sizes came to once it is known.
void measure(CfgDialog& d, SDL_Window* w, bool& told, std::string& note) {
  SDL_Rect usable;
  // On failure the earlier fits stay as they are, and the next pass of the loop asks again.
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(w), &usable) != 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  // Borders that are all zero count as not known yet. The sizes are still measured, without a
  // frame for now, but the log line waits.
  bool framed = SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0;
  cfg_dialog_measure(d, usable.w, usable.h, left + right, top + bottom);
  if (told || !framed) return;
  // Keeps the log to one line while the measuring goes on with each pass.
  told = true;
  std::string line = "[cfg] desktop " + std::to_string(usable.w) + "x" + std::to_string(usable.h) + ", window frame " +
                     std::to_string(left + right) + "x" + std::to_string(top + bottom) + ": ";
  std::string full;
  for (int i = 0; i < 4; i++)
    if (!d.fits[i]) full += std::string(full.empty() ? "" : ", ") + kResolutionText[i];
  kvxcfg_add_note(note, line + (full.empty() ? "every size fits in a window" : full + " full screen only"));
}

uint32_t answer_without_dialog(uint32_t flags, bool remembered, const std::string& why, std::string& note) {
  kvxcfg_add_note(note, "[cfg] no setup dialog (" + why + "): using the " +
                            (remembered ? "remembered choice " : "windowed default ") + std::to_string(flags) + " (" +
                            kvxcfg_describe(flags) + ")");
  return flags;
}

}  // namespace

uint32_t kvxcfg_dialog(std::string& note) {
  uint32_t start = CFG_DEFAULT;
  bool remembered = kvxcfg_load_choice(start, note) == CfgLoad::Loaded;

  std::string why;
  if (!kvxcfg_display_available(why)) return answer_without_dialog(start, remembered, why, note);

  // Declared ahead of the first SDL call, so every return below closes whatever has been opened by
  // then. The SDL_GetError texts are copied into strings before that happens.
  VideoSession s;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return answer_without_dialog(start, remembered, std::string("SDL video cannot start: ") + SDL_GetError(), note);
  s.started = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL can settle on a driver without a screen by itself, which the look at the environment
  // cannot foresee.
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))
    return answer_without_dialog(start, remembered, std::string("SDL video driver ") + (driver ? driver : "none") +
                                                        " has no screen", note);

  s.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, CFG_DIALOG_W, CFG_DIALOG_H,
                              SDL_WINDOW_SHOWN);
  if (s.window) {
    // A dialog this small needs no GPU; the software renderer works wherever
    // a window does.
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  }
  if (!s.renderer)
    return answer_without_dialog(start, remembered, std::string("no dialog window: ") + SDL_GetError(), note);
  SDL_RaiseWindow(s.window);

  CfgDialog d = cfg_dialog_from_flags(start);
  bool measured = false;
  CfgKeyFilter keys;
  // Settling starts now, without waiting for a focus event. SDL_GetTicks runs on the same clock as
  // the event timestamps that the filter compares.
  keys.focus(SDL_GetTicks());
  CfgAction action = CfgAction::None;
  uint32_t window_id = SDL_GetWindowID(s.window);
  // Each pass measures, draws, waits for an event and then drains the queue. The first action ends
  // both loops, and events still queued are left for VideoSession to discard.
  while (action == CfgAction::None) {
    measure(d, s.window, measured, note);
    cfg_dialog_draw(s.renderer, d);
    SDL_RenderPresent(s.renderer);
    SDL_Event ev;
    // Redraw now and then even without events, in case an expose is missed.
    if (!SDL_WaitEventTimeout(&ev, 250)) continue;
    do {
      switch (ev.type) {
        case SDL_QUIT:
          action = CfgAction::Cancel;
          break;
        case SDL_WINDOWEVENT:
          if (ev.window.windowID == window_id && ev.window.event == SDL_WINDOWEVENT_CLOSE) action = CfgAction::Cancel;
          // No motion arrives from outside the window, so the highlight would otherwise stick. The
          // pressed item is kept, and coming back to release over it still acts.
          if (ev.window.event == SDL_WINDOWEVENT_LEAVE) d.hover = -1;
          if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) keys.focus(ev.window.timestamp);
          break;
        case SDL_KEYDOWN:
          if (keys.down(ev.key.keysym.sym, ev.key.repeat != 0, ev.key.timestamp))
            action = cfg_dialog_key(d, ev.key.keysym.sym, (ev.key.keysym.mod & KMOD_SHIFT) != 0);
          break;
        case SDL_KEYUP:
          // Releases must reach the filter, or a key ignored during settling would stay dead for
          // the rest of the dialog.
          keys.up(ev.key.keysym.sym);
          break;
        case SDL_MOUSEMOTION:
          cfg_dialog_motion(d, ev.motion.x, ev.motion.y);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (ev.button.button == SDL_BUTTON_LEFT)
            action = cfg_dialog_button(d, ev.button.x, ev.button.y, ev.type == SDL_MOUSEBUTTONDOWN);
          break;
        default:
          break;
      }
    } while (action == CfgAction::None && SDL_PollEvent(&ev));
  }

  if (action == CfgAction::Cancel) {
    kvxcfg_add_note(note, "[cfg] setup dialog cancelled");
    // Zero stands for cancel and cannot be mistaken for a run, whose flags hold a resolution bit.
    // Nothing is saved on this path.
    return 0;
  }
  return kvxcfg_finish_run(cfg_dialog_flags(d), note);
}
