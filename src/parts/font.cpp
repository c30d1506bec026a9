// The glyph table, the glyph file and the text writer that types a line.
#include "parts/font.h"

#include "platform/platform.h"

#include <cmath>
#include <string>
#include <vector>

TFont font_table[FONT_GLYPHS];

namespace {

// Sizes in normalised device units: 32 pixels at 0.0025 across and 0.0033333 down.
constexpr float GLYPH_W = 0.08f;
constexpr float GLYPH_H = 0.10666667f;
constexpr float PIXEL = 0.0025f;
constexpr float BAR_W = 0.013333334f; // "_"
constexpr float BAR_H = 0.06f;
constexpr float CURSOR_W = 0.01f;
constexpr float CURSOR_H = 0.06f;

void quad(float left, float top, float w, float h) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(left, top);
  glTexCoord2f(1, 0);
  glVertex2f(left + w, top);
  glTexCoord2f(1, 1);
  glVertex2f(left + w, top - h);
  glTexCoord2f(0, 1);
  glVertex2f(left, top - h);
  glEnd();
}

// One character at the pen; returns the pen's advance.
float draw_char(char ch, float level, float brightness, float left, float top) {
  glColor3f(level, level, level);
  glEnable(GL_TEXTURE_2D);
  const int index = font_glyph_index(ch);
  if (ch == ' ') {
    glDisable(GL_TEXTURE_2D);
    glColor3f(0, 0, 0); // adds nothing under this blending
  } else if (ch == '_') {
    glDisable(GL_TEXTURE_2D);
    glColor3f(brightness, brightness, brightness);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(font_table[index].texture));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (ch == '_')
    quad(left, top, BAR_W, BAR_H);
  else
    quad(left, top, GLYPH_W, GLYPH_H);
  return (font_table[index].last - font_table[index].first + 2) * PIXEL;
}

} // namespace

void font_init_table() {
  static const char chars[FONT_GLYPHS + 1] = "abcdefghijklmnopqrstuvwxyz0123456789.,'-!?";
  static const uint8_t first[FONT_GLYPHS] = {0,   6,   12,  18,  24,  29,  34,  40,  46,  49,  55,  61,  66,  75,
                                             81,  87,  93,  99,  105, 111, 116, 122, 128, 137, 143, 149, 155, 161,
                                             165, 171, 177, 183, 189, 194, 200, 206, 212, 215, 218, 221, 226, 229};
  static const uint8_t last[FONT_GLYPHS] = {5,   11,  17,  23,  28,  33,  39,  45,  48,  54,  60,  65,  74,  80,
                                            86,  92,  98,  104, 110, 115, 121, 127, 136, 142, 148, 154, 160, 164,
                                            170, 176, 182, 188, 193, 199, 205, 211, 214, 217, 220, 225, 228, 233};
  for (int i = 0; i < FONT_GLYPHS; i++) font_table[i] = TFont{first[i], last[i], chars[i], 0};
}

int font_glyph_index(char c) {
  int index = 0;
  if (c >= 'A' && c <= 'Z') index = c - 65;
  if (c >= 'a' && c <= 'z') index = c - 97;
  if (c >= '0' && c <= '9') index = c - 22;
  if (c == '?') index = 41;
  if (c == '!') index = 40;
  if (c == '-') index = 39;
  if (c == '\'') index = 38;
  if (c == ',') index = 37;
  if (c == '.') index = 36;
  return index;
}

bool font_parse_glyphs(const uint8_t* data, size_t size, std::string& error) {
  if (!data || size < FONT_FILE_BYTES) {
    error = "glyph file is " + std::to_string(data ? size : 0) + " bytes, " + std::to_string(FONT_FILE_BYTES) +
            " needed (42 images of 32 x 32)";
    return false;
  }
  return true;
}

void font_load_glyphs(const char* filename, void (*step)()) {
  std::string name = filename ? filename : "";
  std::vector<uint8_t> bytes;
  if (!sys_read_file(name, bytes)) sys_io_error(name, 2);
  std::string error;
  if (!font_parse_glyphs(bytes.data(), bytes.size(), error)) sys_runtime_error(100, name + ": " + error);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < FONT_GLYPHS; i++) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    font_table[i].texture = static_cast<int32_t>(tex);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, FONT_GLYPH_SIZE, FONT_GLYPH_SIZE, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 bytes.data() + static_cast<size_t>(i) * FONT_GLYPH_SIZE * FONT_GLYPH_SIZE);
    if (step) step();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void font_write(std::string_view text, bool cursor, float brightness, float progress, float y, float x) {
  if (!(progress >= 0)) return; // below 0 (or not a number): nothing at all
  if (progress > 1) {
    progress = 1;
    cursor = false;
  }
  if (text.size() > 255) text = text.substr(0, 255); // a short string

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);

  const long double c = static_cast<long double>(text.size()) * progress;
  const size_t n = static_cast<size_t>(c);
  const long double f = c - static_cast<long double>(n);
  float p = 0;
  for (size_t k = 0; k < n; k++) p += draw_char(text[k], brightness, brightness, x + p, y);
  if (f > 0 && n < text.size())
    p += draw_char(text[n], static_cast<float>(f * brightness), brightness, x + p, y);
  if (cursor) {
    glDisable(GL_TEXTURE_2D);
    glColor3f(brightness, brightness, brightness);
    quad(x + p, y, CURSOR_W, CURSOR_H);
  }
}

bool font_glyphs_write(const char* path, const uint8_t* images, size_t size) {
  if (!path || !images || size != FONT_FILE_BYTES) return false;
  FILE* f = sys_fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(images, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}
