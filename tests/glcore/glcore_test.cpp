// The renderer back end: its maths against values worked out by hand, and its
// drawing on a real GL ES 3 (or GL 3.3 core) context, read back as pixels.
#include "platform/platform.h"

#include "glcore/gc_math.h"
#include "glcore/glcore.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void apply(const GcMat& m, float x, float y, float z, float out[4]) {
  float in[4] = {x, y, z, 1};
  gc_transform(m, in, out);
}

void expect_ndc(const GcMat& m, float x, float y, float z, float ex, float ey, float ez) {
  float o[4];
  apply(m, x, y, z, o);
  EXPECT_NEAR(o[0] / o[3], ex, 1e-5) << x << "," << y << "," << z;
  EXPECT_NEAR(o[1] / o[3], ey, 1e-5) << x << "," << y << "," << z;
  EXPECT_NEAR(o[2] / o[3], ez, 1e-5) << x << "," << y << "," << z;
}

TEST(GlcoreMath, PerspectiveMapsNearFarAndTheEdgeOfTheView) {
  // 90 degrees, square: the edge of the view is at x = -z.
  GcMat p = gc_perspective(90, 1, 1, 3);
  expect_ndc(p, 0, 0, -1, 0, 0, -1);
  expect_ndc(p, 0, 0, -3, 0, 0, 1);
  expect_ndc(p, 2, -2, -2, 1, -1, 0.5f);
  // 4:3 narrows x by the aspect.
  expect_ndc(gc_perspective(90, 4.0 / 3.0, 1, 3), 1, 1, -1, 0.75f, 1, -1);
}

TEST(GlcoreMath, LookAtPutsTheTargetAheadWithZUp) {
  // The demo's cameras: z is up.
  GcMat v = gc_look_at(0, -10, 0, 0, 0, 0, 0, 0, 1);
  float o[4];
  apply(v, 0, 0, 0, o);
  EXPECT_NEAR(o[0], 0, 1e-5);
  EXPECT_NEAR(o[1], 0, 1e-5);
  EXPECT_NEAR(o[2], -10, 1e-5);
  apply(v, 1, 0, 0, o); // to the right of the viewer
  EXPECT_NEAR(o[0], 1, 1e-5);
  apply(v, 0, 0, 1, o); // above
  EXPECT_NEAR(o[1], 1, 1e-5);
  // A camera off the axes, looking back at the origin from (3, 4, 5).
  v = gc_look_at(3, 4, 5, 0, 0, 0, 0, 0, 1);
  apply(v, 0, 0, 0, o);
  EXPECT_NEAR(o[0], 0, 1e-5);
  EXPECT_NEAR(o[1], 0, 1e-5);
  EXPECT_NEAR(o[2], -std::sqrt(50.0), 1e-4);
}

TEST(GlcoreMath, OrthoRotateInverseAndNormals) {
  GcMat o = gc_ortho(0, 1024, 0, 768, -1, 1);
  expect_ndc(o, 0, 0, 0, -1, -1, 0);
  expect_ndc(o, 1024, 768, 0, 1, 1, 0);
  expect_ndc(o, 512, 384, 0, 0, 0, 0);

  float r[4];
  apply(gc_rotate(90, 0, 0, 2), 1, 0, 0, r); // counter-clockwise; the axis need not be unit
  EXPECT_NEAR(r[0], 0, 1e-6);
  EXPECT_NEAR(r[1], 1, 1e-6);
  apply(gc_rotate(90, 1, 0, 0), 0, 1, 0, r);
  EXPECT_NEAR(r[2], 1, 1e-6);

  GcMat a = gc_mul(gc_perspective(60, 4.0 / 3.0, 0.5, 500), gc_mul(gc_look_at(1, 2, 3, 4, -5, 6, 0, 0, 1), gc_translate(7, 8, 9)));
  GcMat i = gc_mul(gc_inverse(a), a);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(i.m[k], (k % 5 == 0) ? 1 : 0, 1e-4) << k;

  // Normals go through the inverse transpose: a stretch along x shortens them.
  float nm[9];
  gc_normal_matrix(gc_scale(2, 1, 1), nm);
  EXPECT_NEAR(nm[0], 0.5f, 1e-6);
  EXPECT_NEAR(nm[4], 1, 1e-6);
}

TEST(GlcoreMath, LightingAtAPoint) {
  GcLight l;
  l.position[0] = 0, l.position[1] = 0, l.position[2] = 10, l.position[3] = 1;
  for (int k = 0; k < 3; k++) l.diffuse[k] = l.specular[k] = 1;
  GcMaterial m;
  m.diffuse[0] = 0.5f, m.specular[0] = 0.25f, m.shininess = 10;
  m.ambient[0] = 0.2f;
  const float scene[4] = {0.2f, 0.2f, 0.2f, 1};
  const float at[3] = {0, 0, 0};
  struct Case {
    const char* what;
    float normal[3];
    float linear, cutoff, spot_dir_z;
    float red;
  } cases[] = {
      // 0.2 * 0.2 from the scene, diffuse 0.5, specular 0.25 (H along the normal)
      {"facing the light", {0, 0, 1}, 0, 180, 0, 0.04f + 0.5f + 0.25f},
      // 1 / (1 + 0.1 * 10) on the light's share
      {"attenuated", {0, 0, 1}, 0.1f, 180, 0, 0.04f + 0.5f * 0.75f},
      // no diffuse and no specular from behind
      {"facing away", {0, 0, -1}, 0, 180, 0, 0.04f},
      // a spot pointing away leaves the point dark
      {"outside the spot", {0, 0, 1}, 0, 30, 1, 0.04f},
      {"inside the spot", {0, 0, 1}, 0, 30, -1, 0.04f + 0.5f + 0.25f},
  };
  for (const Case& c : cases) {
    GcLight li = l;
    li.attenuation[1] = c.linear;
    li.spot_cutoff = c.cutoff;
    li.spot_direction[2] = c.spot_dir_z;
    float out[4];
    gc_light_vertex(&li, 1, m, scene, at, c.normal, out);
    EXPECT_NEAR(out[0], c.red, 1e-5) << c.what;
    EXPECT_NEAR(out[3], 1, 1e-6) << c.what;
  }
}

TEST(GlcoreMath, DxtBlocksDecode) {
  // DXT1: red and blue ends, four-colour mode; texel 0 red, 1 blue, 2 the
  // two-thirds mix, 3 the one-third mix.
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  std::vector<uint8_t> px;
  ASSERT_TRUE(gc_decode_dxt(0x83F0, 4, 4, four, 8, px));
  ASSERT_EQ(px.size(), 64u);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[4 + 2], 255);
  EXPECT_EQ(px[8], 170);
  EXPECT_EQ(px[8 + 2], 85);
  EXPECT_EQ(px[12], 85);
  // Three-colour mode (first end not above the second): texel 3 is
  // transparent black with alpha, opaque black without.
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0, 0, 0};
  ASSERT_TRUE(gc_decode_dxt(0x83F1, 4, 4, three, 8, px));
  EXPECT_EQ(px[12 + 3], 0);
  ASSERT_TRUE(gc_decode_dxt(0x83F0, 4, 4, three, 8, px));
  EXPECT_EQ(px[12 + 3], 255);
  EXPECT_EQ(px[12], 0);
  // DXT5 alpha: ends 255 and 0, eight-step ramp; texel 0 takes index 1 (0).
  const uint8_t five[16] = {255, 0, 1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  ASSERT_TRUE(gc_decode_dxt(0x83F3, 4, 4, five, 16, px));
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[4 + 3], 255);
  // Short data and other formats are refused.
  EXPECT_FALSE(gc_decode_dxt(0x83F3, 8, 4, five, 16, px));
  EXPECT_FALSE(gc_decode_dxt(0x1234, 4, 4, five, 16, px));
}

// A hidden window with a GL ES 3.0 context (GL 3.3 core where ES is not
// made), as the back end draws on in the program.
class GlcoreDraw : public ::testing::Test {
protected:
  static constexpr int W = 64, H = 64;
  static SDL_Window* window;
  static SDL_GLContext context;

  static void SetUpTestSuite() {
    if (!std::getenv("SDL_VIDEODRIVER")) sys_setenv("SDL_VIDEODRIVER", "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    for (bool es : {true, false}) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      window = SDL_CreateWindow("glcore", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (!window) return;
      context = SDL_GL_CreateContext(window);
      if (context) break;
      SDL_DestroyWindow(window);
      window = nullptr;
    }
    if (context) SDL_GL_MakeCurrent(window, context);
  }
  static void TearDownTestSuite() {
    if (context) SDL_GL_DeleteContext(context);
    glcore_context_deleted();
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(context, nullptr) << "no GL ES 3 or GL 3.3 core context: " << SDL_GetError();
    // Each test starts from GL's defaults, as on a new context.
    gcViewport(0, 0, W, H);
    gcClearColor(0, 0, 0, 1);
    gcClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (GLenum cap : {GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_BLEND, GL_DEPTH_TEST, GL_COLOR_MATERIAL, GL_ALPHA_TEST,
                       GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_LIGHT0})
      gcDisable(cap);
    for (GLenum m : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
      gcMatrixMode(m);
      gcLoadIdentity();
    }
    gcLineWidth(1);
    gcColor4f(1, 1, 1, 1);
    gcNormal3f(0, 0, 1);
  }
  static void pixel(int x, int y, uint8_t out[4]) {
    gcFinish();
    gcPixelStorei(GL_PACK_ALIGNMENT, 1);
    gcReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  static int red(int x, int y) {
    uint8_t p[4];
    pixel(x, y, p);
    return p[0];
  }
  // A quad over the whole view at eye depth z (perspective of 90 degrees).
  static void quad_at(float z) {
    gcMatrixMode(GL_PROJECTION);
    gcLoadIdentity();
    gcuPerspective(90, 1, 0.5, 100);
    gcMatrixMode(GL_MODELVIEW);
    gcBegin(GL_QUADS);
    gcTexCoord2f(0, 0), gcVertex3f(z, z, z);
    gcTexCoord2f(1, 0), gcVertex3f(-z, z, z);
    gcTexCoord2f(1, 1), gcVertex3f(-z, -z, z);
    gcTexCoord2f(0, 1), gcVertex3f(z, -z, z);
    gcEnd();
  }
};
SDL_Window* GlcoreDraw::window = nullptr;
SDL_GLContext GlcoreDraw::context = nullptr;

TEST_F(GlcoreDraw, QuadsBecomeTwoTrianglesEach) {
  gcMatrixMode(GL_PROJECTION);
  gcuOrtho2D(0, W, 0, H);
  gcColor3f(1, 0, 0);
  gcBegin(GL_QUADS);
  gcVertex2f(32, 0), gcVertex2f(64, 0), gcVertex2f(64, 64), gcVertex2f(32, 64);
  gcEnd();
  EXPECT_EQ(red(40, 10), 255); // below the diagonal
  EXPECT_EQ(red(60, 50), 255); // above it
  EXPECT_EQ(red(16, 32), 0);
  EXPECT_EQ(glcore_last_error(), std::string());
}

TEST_F(GlcoreDraw, PointLightWithAttenuationAndColourMaterial) {
  // The light on the view axis, the quad's corners all at one distance from
  // it: the lit colour is the formula's at any corner.
  GLfloat pos[4] = {0, 0, 5, 1}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
  gcLightfv(GL_LIGHT0, GL_POSITION, pos);
  gcLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  gcLightfv(GL_LIGHT0, GL_SPECULAR, none);
  gcLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.05f);
  gcEnable(GL_LIGHT0);
  gcEnable(GL_LIGHTING);
  gcColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  gcEnable(GL_COLOR_MATERIAL);
  gcColor4f(0.6f, 0.3f, 0.9f, 1);
  quad_at(-4);
  gcDisable(GL_COLOR_MATERIAL);
  gcLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);

  GcLight l;
  std::memcpy(l.position, pos, sizeof pos);
  std::memcpy(l.diffuse, white, sizeof white);
  std::memcpy(l.specular, none, sizeof none);
  l.attenuation[1] = 0.05f;
  GcMaterial m;
  m.diffuse[0] = 0.6f, m.diffuse[1] = 0.3f, m.diffuse[2] = 0.9f;
  const float scene[4] = {0.2f, 0.2f, 0.2f, 1}, corner[3] = {-4, -4, -4}, normal[3] = {0, 0, 1};
  float want[4];
  gc_light_vertex(&l, 1, m, scene, corner, normal, want);
  uint8_t p[4];
  pixel(32, 32, p);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], want[k] * 255, 2) << k;
  EXPECT_GT(p[2], p[1]); // the colour, not white: colour material took it
}

TEST_F(GlcoreDraw, FogModesAtAKnownDepth) {
  struct Case {
    GLenum mode;
    float density;
    double factor;
  } cases[] = {{GL_LINEAR, 0, 0.6}, {GL_EXP, 0.1f, std::exp(-0.4)}, {GL_EXP2, 0.1f, std::exp(-0.16)}};
  GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1};
  for (const Case& c : cases) {
    gcClear(GL_COLOR_BUFFER_BIT);
    gcEnable(GL_FOG);
    gcFogi(GL_FOG_MODE, GLint(c.mode));
    gcFogf(GL_FOG_START, 0);
    gcFogf(GL_FOG_END, 10);
    gcFogf(GL_FOG_DENSITY, c.density);
    gcFogfv(GL_FOG_COLOR, grey);
    gcColor3f(1, 0, 0);
    quad_at(-4);
    gcDisable(GL_FOG);
    uint8_t p[4];
    pixel(32, 32, p);
    EXPECT_NEAR(p[0], (c.factor + 0.5 * (1 - c.factor)) * 255, 2) << c.mode;
    EXPECT_NEAR(p[1], 0.5 * (1 - c.factor) * 255, 2) << c.mode;
  }
}

TEST_F(GlcoreDraw, TexturesClampLuminanceAndIncompleteOnes) {
  // A 3 x 1 luminance texture with rows packed tightly, clamped (GL_CLAMP
  // is clamp to edge here), drawn nearest across the view.
  const uint8_t lum[3] = {0, 128, 255};
  GLuint tex = 0;
  gcGenTextures(1, &tex);
  gcBindTexture(GL_TEXTURE_2D, tex);
  gcPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gcTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 3, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum);
  gcPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  gcEnable(GL_TEXTURE_2D);
  quad_at(-4); // s runs 0..1 from the left edge of the view to the right
  EXPECT_EQ(red(3, 32), 0);
  EXPECT_EQ(red(32, 32), 128);
  EXPECT_EQ(red(60, 32), 255);
  // Mipmapped filtering without the levels: fixed function draws as if
  // untextured (white), not black.
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  quad_at(-4);
  EXPECT_EQ(red(3, 32), 255);
  // gluBuild2DMipmaps makes the levels, from a size that is no power of two.
  // Rows of 15 bytes padded to 16: the unpack alignment is 4, as by default.
  std::vector<uint8_t> rgb(16 * 3, 60);
  gcuBuild2DMipmaps(GL_TEXTURE_2D, 3, 5, 3, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  quad_at(-4);
  EXPECT_EQ(red(60, 32), 60);
  gcDisable(GL_TEXTURE_2D);
  gcDeleteTextures(1, &tex);
}

TEST_F(GlcoreDraw, WideLinesCoverTheirWidth) {
  gcMatrixMode(GL_PROJECTION);
  gcuOrtho2D(0, W, 0, H);
  for (float width : {1.0f, 5.0f}) {
    gcClear(GL_COLOR_BUFFER_BIT);
    gcLineWidth(width);
    gcBegin(GL_LINES);
    gcVertex2f(4, 32), gcVertex2f(60, 32.5f); // x-major: widened up and down
    gcVertex2f(10, 2), gcVertex2f(10.5f, 20); // y-major: widened left and right
    gcEnd();
    int rows = 0, cols = 0;
    for (int y = 0; y < H; y++) rows += red(30, y) > 0;
    for (int x = 0; x < 30; x++) cols += red(x, 10) > 0;
    EXPECT_EQ(rows, int(width)) << width;
    EXPECT_EQ(cols, int(width)) << width;
  }
}

TEST_F(GlcoreDraw, ArraysFromMemoryAndFromBuffersWithIntIndices) {
  gcMatrixMode(GL_PROJECTION);
  gcuOrtho2D(0, W, 0, H);
  const float pos[] = {0, 0, 0, 32, 0, 0, 32, 64, 0, 0, 64, 0, 32, 0, 0, 64, 0, 0, 64, 64, 0, 32, 64, 0};
  const float col[] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const uint32_t idx[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  gcEnableClientState(GL_VERTEX_ARRAY);
  gcEnableClientState(GL_COLOR_ARRAY);
  gcVertexPointer(3, GL_FLOAT, 0, pos);
  gcColorPointer(3, GL_FLOAT, 0, col);
  gcDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_INT, idx);
  uint8_t left[4], right[4];
  pixel(16, 32, left);
  pixel(48, 32, right);
  EXPECT_EQ(left[1], 255);
  EXPECT_EQ(right[2], 255);
  // Positions and indices in buffers, the colour from memory.
  gcClear(GL_COLOR_BUFFER_BIT);
  GLuint b[2];
  gcGenBuffers(2, b);
  gcBindBuffer(GL_ARRAY_BUFFER, b[0]);
  gcBufferData(GL_ARRAY_BUFFER, sizeof pos, pos, GL_STATIC_DRAW);
  gcVertexPointer(3, GL_FLOAT, 12, nullptr);
  gcBindBuffer(GL_ARRAY_BUFFER, 0);
  gcColorPointer(3, GL_FLOAT, 0, col);
  gcBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[1]);
  gcBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
  gcDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, reinterpret_cast<const void*>(6 * sizeof(uint32_t)));
  gcBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  pixel(16, 32, left);
  pixel(48, 32, right);
  EXPECT_EQ(left[1], 0);
  EXPECT_EQ(right[2], 255);
  gcDisableClientState(GL_COLOR_ARRAY);
  gcDisableClientState(GL_VERTEX_ARRAY);
  gcDeleteBuffers(2, b);
}

TEST_F(GlcoreDraw, SphereMapFacingTheViewerSamplesTheMiddle) {
  // A 2 x 2 texture, linear: its middle is the mean of the four texels.
  const uint8_t rgba[16] = {200, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  GLuint tex = 0;
  gcGenTextures(1, &tex);
  gcBindTexture(GL_TEXTURE_2D, tex);
  gcTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gcEnable(GL_TEXTURE_2D);
  gcTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  gcTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  gcEnable(GL_TEXTURE_GEN_S);
  gcEnable(GL_TEXTURE_GEN_T);
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gcTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gcMatrixMode(GL_PROJECTION);
  gcuPerspective(90, 1, 0.5, 100);
  gcMatrixMode(GL_MODELVIEW);
  // The given coordinate (0, 0) would sample the first texel alone (200).
  gcTexCoord2f(0, 0);
  gcBegin(GL_QUADS);
  gcVertex3f(-4, -4, -4), gcVertex3f(4, -4, -4), gcVertex3f(4, 4, -4), gcVertex3f(-4, 4, -4);
  gcEnd();
  EXPECT_NEAR(red(32, 32), 50, 2);
  gcDisable(GL_TEXTURE_GEN_S);
  gcDisable(GL_TEXTURE_GEN_T);
  gcDisable(GL_TEXTURE_2D);
  gcDeleteTextures(1, &tex);
}

} // namespace
