// The window-manager module: starts and stops SDL's video subsystem.
#include <SDL.h>
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int32_t wmInit() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  return 0;
}
__attribute__((visibility("default"))) void wmDone() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
}
