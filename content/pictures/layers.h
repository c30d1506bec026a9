// Layer sets as plain data, written through the engine's layer-set writer.
// Layer space: 1024 x 768, y up, keys centred on the quad.
#pragma once

#include "platform/platform.h" // BlendCode

#include <string>
#include <vector>

struct LKey {
  int time = 0;
  float x = 512, y = 384;
  int ease = 0;
  float angle = 0;
  float w = 1024, h = 768;
  float r = 255, g = 255, b = 255, a = 255;
};

struct LLayer {
  std::string image;       // file in data/, "white.tga" for a plain quad
  std::string note = "-";  // second name line: what the layer is for
  BlendCode blend = BLEND_ALPHA;
  std::vector<LKey> keys;
};

struct LSet {
  std::string name; // file name without ".ife"
  std::vector<LLayer> layers;
};

// Key helpers: position, size, colour (0..255) and alpha.
LKey lk(int time, float x, float y, float w, float h, float r = 255, float g = 255, float b = 255,
        float a = 255, float angle = 0, int ease = 0);
// A key that hides the layer (zero size costs nothing to draw).
LKey lk_hidden(int time, float x = 512, float y = 384);

// The 27 layer sets of the demo.
std::vector<LSet> lay_all_sets();
// The images the sets name (each once).
std::vector<std::string> lay_images(const std::vector<LSet>& sets);
// Writes one set as data/NAME.ife; false with a reason in error.
bool lay_write(const LSet& set, const std::string& dir, std::string& error);
