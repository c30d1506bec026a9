// The texture manager: image files to GL textures, shared by (name, mode).
// Also the TGA writer the content generators use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One table entry.
struct txNode {
  char name[256];  // the path exactly as requested (at most 255 characters); "empty" when unused
  int32_t handle;  // GL texture name; 0 when unused
  bool uploaded;   // the image is in GL
  bool free;       // the entry is unused
  int32_t mode;    // filter mode 0..3 it was made with; 3 when unused
  int32_t refs;    // requests answered with this entry
  int32_t depth;   // bits per pixel as the loader reported it
};

constexpr int TM_ENTRIES = 1001;

// Marks all entries unused. Runs at program start and from the start sequence.
void tm_start();
// Texture handle for an image file with filter mode 0..3 (0 nearest, 1 linear,
// 2 nearest with mipmaps, 3 trilinear). The same (name, mode) again returns
// the same handle and binds nothing; a new texture stays bound to
// GL_TEXTURE_2D. 0 when the loader cannot read the image (the entry is given
// back) or when the table is full; both write a line to the debug log.
int32_t tm_load(const char* filename, int32_t mode);
// Live reload (debug mode): reads the image again and uploads it into every
// texture made from exactly this name, under the same handles and modes.
// Returns how many were replaced; 0 with the reason in error when the image
// does not load (the old pictures stay) or no texture has that name.
int32_t tm_reload(const char* filename, std::string& error);
// Read access to the table (tests, tools): null outside 0..TM_ENTRIES-1.
const txNode* tm_entry(int index);

// The TGA writer (tga_encode, tga_write), which the decoder reads back.
#include "formats/tga_file.h"
