// The glyph table, the glyph file and the text writer, drawn on a real GL
// context into an 800 x 600 frame, where one glyph pixel is one frame pixel.
#include "parts/font.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int W = 800, H = 600;

// Glyph images: each glyph solid white over its pixel width, black right of
// it; glyph 1 ("b") white only in its upper half, to show which way is up.
std::vector<uint8_t> glyph_images() {
  std::vector<uint8_t> img(FONT_FILE_BYTES, 0);
  for (int i = 0; i < FONT_GLYPHS; i++) {
    int width = font_table[i].last - font_table[i].first + 1;
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < width; x++)
        if (i != 1 || y < 16) img[i * 1024 + y * 32 + x] = 255;
  }
  return img;
}

int g_steps = 0;

class Font : public ::testing::Test {
protected:
  static GLOffscreen target;
  static GLint viewport[4];
  static void SetUpTestSuite() {
    // Share a context another suite of this program made; else make one.
    if (!SDL_GL_GetCurrentContext()) {
      static TestGLContext ctx(64, 64);
    }
    ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);
    glGetIntegerv(GL_VIEWPORT, viewport);
    ASSERT_TRUE(gl_offscreen_create(target, W, H));

    font_init_table();
    std::string path = scratch_dir("font") + "/fonts.dat";
    std::vector<uint8_t> img = glyph_images();
    ASSERT_TRUE(font_glyphs_write(path.c_str(), img.data(), img.size()));
    g_steps = 0;
    font_load_glyphs(path.c_str(), [] { g_steps++; });
  }
  static void TearDownTestSuite() {
    gl_offscreen_free(target);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  void SetUp() override {
    ext::glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, W, H);
    clear(0);
  }
  static void clear(float grey) {
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Red channel of the frame, bottom row first.
  static std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(W * H * 4), red(W * H);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int i = 0; i < W * H; i++) red[i] = px[i * 4];
    return red;
  }
  static int at(const std::vector<uint8_t>& f, int x, int y) { return f[y * W + x]; }
  static int lit(const std::vector<uint8_t>& f) {
    int n = 0;
    for (uint8_t v : f) n += v != 0;
    return n;
  }
};
GLOffscreen Font::target;
GLint Font::viewport[4] = {0, 0, 0, 0};

// The frame column of NDC x and the row of NDC y (rows counted from the bottom).
int col(float x) { return static_cast<int>((x + 1) / 2 * W + 0.5f); }
int row(float y) { return static_cast<int>((y + 1) / 2 * H + 0.5f); }

const float X0 = -0.9f, Y0 = 0.5f; // on pixel boundaries: column 40, row 450

} // namespace

TEST(FontTable, EntriesAndCharacterRule) {
  font_init_table();
  struct {
    int index;
    char ch;
    int first, last;
  } rows[] = {{0, 'a', 0, 5}, {8, 'i', 46, 48}, {12, 'm', 66, 74}, {22, 'w', 128, 136}, {27, '1', 161, 164},
              {36, '.', 212, 214}, {38, '\'', 218, 220}, {41, '?', 229, 233}};
  for (auto& r : rows) {
    EXPECT_EQ(font_table[r.index].ch, r.ch);
    EXPECT_EQ(font_table[r.index].first, r.first);
    EXPECT_EQ(font_table[r.index].last, r.last);
  }
  for (int i = 1; i < FONT_GLYPHS; i++) EXPECT_EQ(font_table[i].first, font_table[i - 1].last + 1) << i;

  struct {
    char c;
    int index;
  } chars[] = {{'A', 0}, {'a', 0}, {'Z', 25}, {'z', 25}, {'0', 26}, {'9', 35}, {'.', 36}, {',', 37}, {'\'', 38},
               {'-', 39}, {'!', 40}, {'?', 41}, {' ', 0},  {'_', 0},  {':', 0},  {'(', 0},  {'\xE9', 0}};
  for (auto& c : chars) EXPECT_EQ(font_glyph_index(c.c), c.index) << c.c;
}

TEST_F(Font, GlyphFileReadBack) {
  EXPECT_EQ(g_steps, FONT_GLYPHS);
  std::vector<uint8_t> img = glyph_images();
  for (int i = 0; i < FONT_GLYPHS; i++) {
    ASSERT_NE(font_table[i].texture, 0);
    glBindTexture(GL_TEXTURE_2D, font_table[i].texture);
    std::vector<uint8_t> tex(1024);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, tex.data());
    EXPECT_EQ(std::memcmp(tex.data(), &img[i * 1024], 1024), 0) << i;
    GLint mag, min;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(min, GL_NEAREST);
  }
}

TEST_F(Font, CaseDoesNotMatterAndGlyphsHangUpright) {
  font_write("Ab", false, 1, 1, Y0, X0);
  std::vector<uint8_t> upper = frame();
  clear(0);
  font_write("ab", false, 1, 1, Y0, X0);
  std::vector<uint8_t> lower = frame();
  EXPECT_EQ(upper, lower);
  // "a" fills 6 x 32 pixels below y; "b" (7 pixels on) only its upper 16 rows.
  EXPECT_EQ(lit(lower), 6 * 32 + 6 * 16);
  int c = col(X0), r = row(Y0);
  EXPECT_EQ(at(lower, c, r - 1), 255);
  EXPECT_EQ(at(lower, c, r), 0);
  EXPECT_EQ(at(lower, c + 7, r - 1), 255);  // top of "b"
  EXPECT_EQ(at(lower, c + 7, r - 20), 0);   // its lower half is black
  EXPECT_EQ(at(lower, c + 7 + 6, r - 1), 0); // right of its width
}

TEST_F(Font, TypingProgressFadesTheSixthOfTen) {
  font_write("aaaaaaaaaa", false, 1, 0.55f, Y0, X0);
  std::vector<uint8_t> f = frame();
  int c = col(X0), r = row(Y0) - 10;
  for (int k = 0; k < 10; k++) {
    int v = at(f, c + k * 7 + 2, r);
    if (k < 5) EXPECT_EQ(v, 255) << k;
    // colour 0.5; this blending (source colour times itself) puts 0.25 on black
    else if (k == 5) EXPECT_NEAR(v, 64, 2) << k;
    else EXPECT_EQ(v, 0) << k;
  }
}

TEST_F(Font, OverfullProgressDrawsTheWholeLineWithoutCursor) {
  font_write("abc", true, 1, 1.5f, Y0, X0);
  std::vector<uint8_t> over = frame();
  clear(0);
  font_write("abc", false, 1, 1, Y0, X0);
  EXPECT_EQ(over, frame());
  clear(0);
  font_write("abc", true, 1, 1, Y0, X0); // the same line at 1 with the cursor differs
  EXPECT_NE(over, frame());
}

TEST_F(Font, SpaceAdvancesAndChangesNothing) {
  clear(0.3f);
  std::vector<uint8_t> grey = frame();
  font_write(" ", false, 1, 1, Y0, X0);
  EXPECT_EQ(frame(), grey);

  clear(0);
  font_write("a a", false, 1, 1, Y0, X0);
  std::vector<uint8_t> spaced = frame();
  clear(0);
  font_write("a", false, 1, 1, Y0, X0);
  font_write("a", false, 1, 1, Y0, X0 + 2 * 0.0175f);
  EXPECT_EQ(spaced, frame());

  // The cursor after one space starts 0.0175 (7 pixels) to the right.
  clear(0);
  font_write(" ", true, 1, 1, Y0, X0);
  std::vector<uint8_t> f = frame();
  int c = col(X0), r = row(Y0);
  EXPECT_EQ(at(f, c + 6, r - 5), 0);
  EXPECT_EQ(at(f, c + 7, r - 5), 255);
  EXPECT_EQ(lit(f), 4 * 18); // 0.01 x 0.06
}

TEST_F(Font, CursorAloneUnderscoreAndNegativeProgress) {
  font_write("", true, 1, 0, Y0, X0);
  std::vector<uint8_t> f = frame();
  EXPECT_EQ(lit(f), 4 * 18);
  EXPECT_EQ(at(f, col(X0), row(Y0) - 1), 255);

  clear(0);
  font_write("_", false, 1, 1, Y0, X0); // a solid bar, 0.0133 x 0.06
  f = frame();
  EXPECT_GE(lit(f), 5 * 18);
  EXPECT_LE(lit(f), 6 * 18);

  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(2, 2, 2);
  clear(0);
  font_write("abc", true, 1, -0.01f, Y0, X0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND)); // no GL state touched
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(lit(frame()), 0);
}

TEST_F(Font, StateLeftOnReturn) {
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glScalef(3, 3, 3);
  font_write("ab", false, 0.5f, 1, Y0, X0);
  GLint mode, src, dst;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat p[16], m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(p[i], i % 5 == 0 ? 1 : 0);
    EXPECT_EQ(m[i], i % 5 == 0 ? 1 : 0);
  }
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_SRC_COLOR);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_COLOR);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  GLint tex;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
  EXPECT_EQ(tex, font_table[1].texture);
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_EQ(c[0], 0.5f);
}

TEST(FontDeathTest, ShortOrMissingGlyphFileStopsTheProgram) {
  std::string dir = scratch_dir("font-death");
  write_text(dir + "/short.dat", std::string(43007, '\0'));
  std::string shortf = dir + "/short.dat", missing = dir + "/none.dat";
  EXPECT_EXIT(font_load_glyphs(shortf.c_str()), ::testing::ExitedWithCode(100), "short\\.dat.*43007 bytes, 43008");
  EXPECT_EXIT(font_load_glyphs(missing.c_str()), ::testing::ExitedWithCode(2), "none\\.dat");
}
