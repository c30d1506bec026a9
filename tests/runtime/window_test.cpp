// The window layer on the headless driver.
#include "runtime/window.h"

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
