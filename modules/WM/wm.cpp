// The window-manager module: starts and stops SDL's video subsystem.
#include "module_export.h"

#include <SDL.h>
#include <cstdint>

MODULE_EXPORT int32_t wmInit() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  return 0;
}
MODULE_EXPORT void wmDone() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
