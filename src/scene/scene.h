// The scene engine (Vantrel): scene records, files, preparation, renderer.
#pragma once
#include <cstdint>

// Anisotropic filtering switch of the renderer (on by default).
extern bool vtl_anisotropy;
// Clears colour, depth and stencil with the clear colour (0, 0, 0, 0).
void vtl_clear();
