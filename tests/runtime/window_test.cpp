// The window layer on the headless driver.
#include "runtime/window.h"

#include "platform/platform.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

TEST(Window, TitleIsLoadingAndRemovalMayRunTwice) {
  win_fullscreen = false;
  win_width = 320;
  win_height = 240;
  ASSERT_TRUE(window_create());
  EXPECT_FALSE(window_done());
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Loading...");
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_FALSE(frame_present());
  window_remove();
  EXPECT_TRUE(window_done());
  window_remove();
  EXPECT_TRUE(window_done());
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
}

TEST(Window, KeyFlagsLastOneFramePresent) {
  win_width = 160;
  win_height = 120;
  ASSERT_TRUE(window_create());
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.keysym.sym = SDLK_RIGHT;
  SDL_PushEvent(&ev);
  frame_present(); // the key-down arrives during this present
  EXPECT_TRUE(key_flags[VK_RIGHT]);
  frame_present(); // no new key-down: cleared
  EXPECT_FALSE(key_flags[VK_RIGHT]);
  ev.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&ev);
  EXPECT_TRUE(frame_present()); // Escape closes the window
  window_remove();
}

TEST(Window, CentringTruncatesTowardZero) {
  int x, y;
  window_centre(1024, 768, 800, 600, x, y);
  EXPECT_EQ(x, 112);
  EXPECT_EQ(y, 84);
  window_centre(1024, 768, 1025, 770, x, y); // differences -1 and -2
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -1);
}

TEST(Window, VirtualKeyCodes) {
  EXPECT_EQ(window_vk_from_sdl(SDLK_PAGEUP), 0x21);
  EXPECT_EQ(window_vk_from_sdl(SDLK_PAGEDOWN), 0x22);
  EXPECT_EQ(window_vk_from_sdl(SDLK_HOME), 0x24);
  EXPECT_EQ(window_vk_from_sdl(SDLK_LEFT), 0x25);
  EXPECT_EQ(window_vk_from_sdl(SDLK_RIGHT), 0x27);
  EXPECT_EQ(window_vk_from_sdl(SDLK_ESCAPE), 0x1B);
  EXPECT_EQ(window_vk_from_sdl(SDLK_a), 0x41);
}

// A window never lies partly off the desktop: centred as far as its frame
// stays inside the usable area, shrunk with its shape kept where it is larger.
TEST(Window, PlacementKeepsTheFrameOnTheDesktop) {
  struct Case {
    const char* what;
    int screen_w, screen_h;
    WinRect usable;
    int left, top, right, bottom, w, h;
    WinRect expect;
  } cases[] = {
      {"fits: centred as before", 1600, 900, {0, 0, 1600, 900}, 1, 20, 1, 1, 1024, 768, {288, 66, 1024, 768}},
      {"taller than the desktop", 1600, 900, {0, 0, 1600, 900}, 1, 20, 1, 1, 1280, 1024, {251, 20, 1098, 879}},
      {"as large as the screen", 1600, 1200, {0, 0, 1600, 1200}, 1, 20, 1, 1, 1600, 1200, {14, 20, 1572, 1179}},
      {"no frame, exactly the screen", 1600, 1200, {0, 0, 1600, 1200}, 0, 0, 0, 0, 1600, 1200, {0, 0, 1600, 1200}},
      {"a panel at the top", 1280, 1024, {0, 30, 1280, 994}, 2, 24, 2, 2, 800, 600, {240, 212, 800, 600}},
      {"a panel under the centre", 1024, 768, {0, 0, 1024, 700}, 0, 0, 0, 0, 800, 600, {112, 84, 800, 600}},
      {"centre runs under the panel", 1024, 768, {0, 0, 1024, 650}, 0, 10, 0, 0, 800, 600, {112, 50, 800, 600}},
      {"wider than the desktop", 1024, 768, {0, 0, 1024, 768}, 4, 4, 4, 4, 1280, 1024, {37, 4, 950, 760}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinRect r = window_place(c.screen_w, c.screen_h, c.usable, c.left, c.top, c.right, c.bottom, c.w, c.h);
    EXPECT_EQ(r.x, c.expect.x);
    EXPECT_EQ(r.y, c.expect.y);
    EXPECT_EQ(r.w, c.expect.w);
    EXPECT_EQ(r.h, c.expect.h);
    // The whole frame inside the usable area.
    EXPECT_GE(r.x - c.left, c.usable.x);
    EXPECT_GE(r.y - c.top, c.usable.y);
    EXPECT_LE(r.x + r.w + c.right, c.usable.x + c.usable.w);
    EXPECT_LE(r.y + r.h + c.bottom, c.usable.y + c.usable.h);
  }
}

// Multisampling as SOLSTARA_SAMPLES asks; where the GL refuses the count
// (none has 256 samples a pixel) the window is made without and the log says
// so in one line. Unasked: 4 samples, but none on a software GL, which would
// lose half its frame rate to them. Whatever the case, one window is shown:
// the choice is made before it is (shown, taken down and shown again, it
// would flash, or switch the display's mode twice in full screen).
TEST(Window, MultisamplingAsAskedAndWithoutWhereRefused) {
  struct Case {
    const char* samples; // null: unset
    int buffers;         // GL_SAMPLE_BUFFERS; -1: 0 on a software GL, else 1
    const char* logged;  // a line the log holds
  } cases[] = {
      {"256", 0, "[win] no window with 256 samples a pixel ("},
      {"0", 0, nullptr},
      {"4", 1, "[win] multisampling: 4 samples a pixel"},
      {nullptr, -1, nullptr},
  };
  std::string path = scratch_dir("window-samples") + "/log.txt";
  int shown = 0;
  auto count_shown = [](void* n, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SHOWN) ++*static_cast<int*>(n);
    return 0;
  };
  SDL_AddEventWatch(count_shown, &shown);
  for (auto& c : cases) {
    shown = 0;
    const std::string label = c.samples ? c.samples : "unset";
    if (c.samples) setenv("SOLSTARA_SAMPLES", c.samples, 1);
    sys_log_to(path);
    win_width = 160;
    win_height = 120;
    bool made = window_create();
    GLint buffers = -1;
    std::string renderer;
    if (made) {
      glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
      renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    }
    window_remove();
    sys_log_to("");
    unsetenv("SOLSTARA_SAMPLES");
    std::string log = read_text(path);
    ASSERT_TRUE(made) << label << "\n" << log;
    const bool software = renderer.find("llvmpipe") != std::string::npos;
    const int want = c.buffers >= 0 ? c.buffers : software ? 0 : 1;
    EXPECT_EQ(buffers, want) << label << " " << renderer;
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << label << "\n" << log;
    }
    EXPECT_EQ(log.find("without multisampling") != std::string::npos, want == 0 && std::string(label) != "0")
        << label << "\n" << log;
    EXPECT_EQ(shown, 1) << label << ": windows shown";
  }
  SDL_DelEventWatch(count_shown, &shown);
}
