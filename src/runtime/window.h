// The program's one window, its GL context and the keyboard state.
#pragma once
#include <cstdint>
#include <string>

// Virtual-key codes the frame loop reads.
enum : int {
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21, // Page Up
  VK_NEXT = 0x22,  // Page Down
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_F1 = 0x70,
};

// Set by the start sequence before creation.
extern bool win_fullscreen;
extern bool win_keep_aspect; // only acts with win_fullscreen
extern uint16_t win_width, win_height;
// True when a key-down for that code arrived since the last frame present.
extern bool key_flags[256];

// True when the window, the pixel format and a current GL context exist.
bool window_create();
// Why the last window_create failed, as logged.
const std::string& window_failure();
// Shows the back buffer, handles pending events, returns the done flag.
bool frame_present();
// Undoes creation as far as it got; may run any number of times.
void window_remove();
void window_set_title(const char* title);
bool window_done();
// Maps an SDL key code to the virtual-key code (0 when it has none).
int window_vk_from_sdl(int32_t sdl_key);
// Where the window goes (windowed mode): centred, each half truncated toward zero.
void window_centre(int screen_w, int screen_h, int w, int h, int& x, int& y);
struct WinRect {
  int x, y, w, h;
};
// A window of w x h on a screen of screen_w x screen_h whose usable area (the
// desktop less its panels) is `usable`, the window manager's frame adding
// left, top, right and bottom: centred as window_centre does, moved in so the
// whole frame lies inside the usable area, and shrunk, keeping its shape,
// where the frame would not fit otherwise.
WinRect window_place(int screen_w, int screen_h, WinRect usable, int left, int top, int right, int bottom, int w,
                     int h);
// Size of the window's GL drawable (0 x 0 without a window).
void window_drawable_size(int& w, int& h);
// Saves the default framebuffer's back buffer as PNG (a debug aid: what the
// frame looks like, bars included). False when there is no window or the
// file cannot be written.
bool window_save_frame(const char* path);
// Sets the swap interval of the current context (the frame loop does it every frame).
void window_swap_interval(int interval);
// Decides, before anything loads, where the program draws: headless where
// that was asked for (SDL_VIDEODRIVER offscreen or dummy, or offscreen_mode
// for a capture, still frame or benchmark, which picks offscreen unless a
// driver is named), else on a display that opens. False, with what to tell
// the person, when there is no display or the one named cannot be opened.
bool window_choose_driver(bool offscreen_mode, std::string& error);
bool window_headless();
// The window of the next window_create stays hidden: captures where the
// system has no offscreen driver draw into a window nobody sees.
void window_hide(bool hidden);
