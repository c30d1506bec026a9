// The glyph file's check and writer.
#include "formats/glyph_file.h"

#include "formats/file_open.h"

#include <cstdio>

bool font_parse_glyphs(const uint8_t* data, size_t size, std::string& error) {
  if (!data || size < FONT_FILE_BYTES) {
    error = "glyph file is " + std::to_string(data ? size : 0) + " bytes, " + std::to_string(FONT_FILE_BYTES) +
            " needed (42 images of 32 x 32)";
    return false;
  }
  return true;
}

bool font_glyphs_write(const char* path, const uint8_t* images, size_t size) {
  // The size must match exactly here, though font_parse_glyphs also accepts longer data.
  if (!path || !images || size != FONT_FILE_BYTES) return false;
  FILE* f = formats_fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(images, 1, size, f) == size;
  // fclose stands left of && so the file is closed even after a short write, and a failed flush of
  // buffered bytes counts too.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}
