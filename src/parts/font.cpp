// The glyph table, the glyph file and the text writer that types a line.
#include "parts/font.h"

#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// All glyphs in one texture, so that a line is one draw: cell k of 34 x 34
// texels holds glyph k with a border that repeats its edge texels (sampled
// as its own texture with clamped edges is), cell FONT_GLYPHS is white (the
// untextured quads: "_" and the cursor).
constexpr int ATLAS_W = 512, ATLAS_H = 256;
constexpr int CELL = FONT_GLYPH_SIZE + 2;
constexpr int CELLS_ACROSS = ATLAS_W / CELL;
GLuint atlas = 0;

FILE* trace = nullptr;

void atlas_cell(int k, float& u0, float& v0, float& u1, float& v1) {
  const int x = k % CELLS_ACROSS * CELL + 1, y = k / CELLS_ACROSS * CELL + 1;
  u0 = static_cast<float>(x) / ATLAS_W;
  v0 = static_cast<float>(y) / ATLAS_H;
  u1 = static_cast<float>(x + FONT_GLYPH_SIZE) / ATLAS_W;
  v1 = static_cast<float>(y + FONT_GLYPH_SIZE) / ATLAS_H;
}

void make_atlas(const uint8_t* images) {
  std::vector<uint8_t> texels(static_cast<size_t>(ATLAS_W) * ATLAS_H, 0);
  for (int k = 0; k <= FONT_GLYPHS; k++) {
    const int x0 = k % CELLS_ACROSS * CELL, y0 = k / CELLS_ACROSS * CELL;
    for (int y = 0; y < CELL; y++)
      for (int x = 0; x < CELL; x++) {
        int gx = std::clamp(x - 1, 0, FONT_GLYPH_SIZE - 1), gy = std::clamp(y - 1, 0, FONT_GLYPH_SIZE - 1);
        texels[static_cast<size_t>(y0 + y) * ATLAS_W + x0 + x] =
            k < FONT_GLYPHS ? images[(static_cast<size_t>(k) * FONT_GLYPH_SIZE + gy) * FONT_GLYPH_SIZE + gx] : 255;
      }
  }
  if (!atlas) glGenTextures(1, &atlas);
  glBindTexture(GL_TEXTURE_2D, atlas);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, ATLAS_W, ATLAS_H, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
}

// One quad of the line being drawn (inside glBegin(GL_QUADS)), cell k.
void quad(int k, float left, float top, float w, float h) {
  float u0, v0, u1, v1;
  atlas_cell(k, u0, v0, u1, v1);
  if (k == FONT_GLYPHS) u0 = u1 = (u0 + u1) / 2, v0 = v1 = (v0 + v1) / 2; // white: the cell's middle only
  glTexCoord2f(u0, v0);
  glVertex2f(left, top);
  glTexCoord2f(u1, v0);
  glVertex2f(left + w, top);
  glTexCoord2f(u1, v1);
  glVertex2f(left + w, top - h);
  glTexCoord2f(u0, v1);
  glVertex2f(left, top - h);
}

// What drawing a line leaves behind, as drawing glyph by glyph with their own
// textures did: the texture of the last glyph bound, texturing on after a
// glyph and off after "_", a space or the cursor.
struct LineEnd {
  bool drew = false;
  bool textured = false;
  int glyph = 0;
};

// One character at the pen; returns the pen's advance. A space adds nothing
// under this blending and is not drawn.
float draw_char(char ch, float level, float brightness, float left, float top, LineEnd& end) {
  const int index = font_glyph_index(ch);
  end.drew = true;
  end.glyph = index;
  end.textured = ch != ' ' && ch != '_';
  if (ch == '_') {
    glColor3f(brightness, brightness, brightness);
    quad(FONT_GLYPHS, left, top, BAR_W, BAR_H);
  } else if (ch == ' ') {
    glColor3f(0, 0, 0);
  } else {
    glColor3f(level, level, level);
    quad(index, left, top, GLYPH_W, GLYPH_H);
  }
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, FONT_GLYPH_SIZE, FONT_GLYPH_SIZE, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 bytes.data() + static_cast<size_t>(i) * FONT_GLYPH_SIZE * FONT_GLYPH_SIZE);
    if (step) step();
  }
  make_atlas(bytes.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void font_write(std::string_view text, bool cursor, float brightness, float progress, float y, float x) {
  if (!(progress >= 0)) return; // below 0 (or not a number): nothing at all
  if (progress > 1) {
    progress = 1;
    cursor = false;
  }
  if (text.size() > 255) text = text.substr(0, 255); // a short string
  if (trace)
    std::fprintf(trace, "T %.5f %.5f %.4f %.6f %d %.*s\n", x, y, brightness, progress, cursor ? 1 : 0,
                 static_cast<int>(text.size()), text.data());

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
  if (n == 0 && !(f > 0 && n < text.size()) && !cursor) return;
  GLint before = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
  float p = 0;
  LineEnd end;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, atlas);
  glBegin(GL_QUADS);
  for (size_t k = 0; k < n; k++) p += draw_char(text[k], brightness, brightness, x + p, y, end);
  if (f > 0 && n < text.size())
    p += draw_char(text[n], static_cast<float>(f * brightness), brightness, x + p, y, end);
  if (cursor) {
    glColor3f(brightness, brightness, brightness);
    quad(FONT_GLYPHS, x + p, y, CURSOR_W, CURSOR_H);
    end.textured = false;
  }
  glEnd();
  glBindTexture(GL_TEXTURE_2D, end.drew ? static_cast<GLuint>(font_table[end.glyph].texture) : static_cast<GLuint>(before));
  if (!end.textured) glDisable(GL_TEXTURE_2D);
}

void font_trace_frame(double ms) {
  static bool opened = false;
  if (!opened) {
    opened = true;
    const char* path = std::getenv("SOLSTARA_TEXT_LOG");
    if (path && *path) trace = sys_fopen(path, "w");
  }
  if (!trace) return;
  std::fprintf(trace, "F %.3f\n", ms);
  std::fflush(trace);
}

