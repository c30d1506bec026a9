// Every texture of the demo as a named procedural generator.
#pragma once

#include "image.h"

#include <functional>
#include <string>
#include <vector>

struct TexDef {
  std::string name;               // file name in data/
  std::function<Image()> make;    // the picture
  bool alpha = true;              // write RGBA (else RGB)
};

// All textures: layer images, scene textures, the loading table's textures
// and the eighteen posters.
const std::vector<TexDef>& tex_all();
// One by name, or null.
const TexDef* tex_find(const std::string& name);

// Type helpers shared with the posters.
// Ink mask of a line of type (alpha only, white).
Image tex_type_mask(std::string_view text, int scale, int pad);
// Fancy type: vertical gradient fill, outline and glow, placed with its ink
// box's top-left at (x, y).
void tex_type(Image& im, int x, int y, std::string_view text, int scale, Rgba top, Rgba bottom,
              Rgba outline, int outline_px, Rgba glow = Rgba{0, 0, 0, 0}, int glow_r = 0);
void tex_type_centered(Image& im, int cx, int y, std::string_view text, int scale, Rgba top, Rgba bottom,
                       Rgba outline, int outline_px, Rgba glow = Rgba{0, 0, 0, 0}, int glow_r = 0);
