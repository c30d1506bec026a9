// The layer renderer and ife_load on a real GL context.
#include "TL/tl_decode.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "textures/textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The context is built on the first call and shared by the whole test program, so GL state left by
// one test is still there in the next unless SetUp or the test resets it. Layers sit on a 1024 x
// 768 plane: x 512 falls on pixel 32 of the 64.
TestGLContext& gl() {
  static TestGLContext ctx(64, 64);
  return ctx;
}


ife_keys key(int32_t time, float x, uint8_t ease = 0) {
  return ife_keys{time, x, 384, ease, 0, 1024, 768, 255, 255, 255, 255};
}

// The layer borrows keys without copying them, so the array must outlive the draw. Starting from a
// zeroed struct gives texture 0 and keeps the name terminated even when strncpy fills its 255
// characters.
ife_layer layer(const char* image, uint8_t blend, ife_keys* keys, int32_t count) {
  ife_layer l{};
  std::strncpy(l.image, image, 255);
  l.blend = blend;
  l.keys = keys;
  l.keyCount = count;
  return l;
}

// The layer's x as ife_draw left it: the projection is ortho(0..1024) times
// the layer's translation, so its x offset is 2x/1024 - 1.
float drawn_x(const ife_interface& set, float time) {
  ife_draw(set, time);
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  // GL stores matrices by columns, so m[12] is the x translation, which the layer's own rotation
  // does not change. For x 50 it holds 2 * 50 / 1024 - 1 = -0.90234, and (-0.90234 + 1) * 512
  // gives 50 back.
  return (m[12] + 1) * 512;
}

void clear_to(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

class LayerDraw : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gl().ok());
    use_tl_decoders();
    tl_reset_options();
    tm_start();
    // Needed because the shared context may come from a test that ends with blending on, as
    // BlendSevenOnFirstLayerKeepsTheCallersBlending does.
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
  }
};

} // namespace

TEST(IfeEase, Examples) {
  // The arguments are ease type, fraction of the span, end value and start value, in that order.
  // At half time type 1 is already at 70.7 of 100 and type 2 still at 29.3: one starts fast, the
  // other slowly.
  EXPECT_FLOAT_EQ(ife_ease(0, 0.5L, 100, 0), 50);
  EXPECT_NEAR(ife_ease(1, 0.5L, 100, 0), 70.710678f, 1e-4);
  EXPECT_NEAR(ife_ease(2, 0.5L, 100, 0), 29.289322f, 1e-4);
  for (int type : {0, 1, 2}) {
    // With a start of 20 the curve has to run between the two values: fraction 1 must give 100,
    // not 120.
    EXPECT_EQ(ife_ease(type, 0.0L, 100, 20), 20);
    EXPECT_FLOAT_EQ(ife_ease(type, 1.0L, 100, 20), 100);
  }
}

TEST_F(LayerDraw, KeySearchAndEasing) {
  for (uint8_t ease : {0, 1, 2}) {
    ife_keys keys[2] = {key(0, 0, ease), key(1000, 100, 0)};
    ife_layer l = layer("white.tga", 0, keys, 2);
    ife_interface set{1, 0, &l};
    float want = ease == 0 ? 50 : ease == 1 ? 70.710678f : 29.289322f;
    EXPECT_NEAR(drawn_x(set, 500), want, 1e-3) << int(ease);
    // Outside the keys the nearest key's value holds. Extending the linear span to time -10 would
    // give x -1 instead of 0.
    EXPECT_NEAR(drawn_x(set, -10), 0, 1e-4);    // before the first key
    EXPECT_NEAR(drawn_x(set, 2000), 100, 1e-3); // after the last key
    EXPECT_NEAR(drawn_x(set, 1000), 100, 1e-3); // on a key
  }
  // The ease of the later key does not act on the span before it.
  ife_keys keys[3] = {key(0, 0, 0), key(1000, 100, 2), key(2000, 0, 2)};
  ife_layer l = layer("white.tga", 0, keys, 3);
  ife_interface set{1, 0, &l};
  EXPECT_NEAR(drawn_x(set, 500), 50, 1e-3);
  EXPECT_NEAR(drawn_x(set, 1500), 100 - 29.289322f, 1e-3); // 100 down to 0, slowly first
}

TEST_F(LayerDraw, EqualKeyTimesGiveFractionZero) {
  // Two keys at time 500 make a jump: x moves from 0 to 10, snaps to 20 and goes on to 30. The
  // span between the twins has length zero, so its fraction cannot come from a division, and the
  // later twin's value is expected.
  ife_keys keys[4] = {key(0, 0), key(500, 10), key(500, 20), key(1000, 30)};
  ife_layer l = layer("white.tga", 0, keys, 4);
  ife_interface set{1, 0, &l};
  EXPECT_NEAR(drawn_x(set, 500), 20, 1e-3); // g = 2, h = 1: same time, fraction 0
  EXPECT_NEAR(drawn_x(set, 250), 5, 1e-3);
  EXPECT_NEAR(drawn_x(set, 750), 25, 1e-3);
}

TEST_F(LayerDraw, WhiteLayerCoversOrLeavesTheFrame) {
  struct {
    float alpha;
    uint8_t want[3];
  } cases[] = {{255, {255, 0, 0}}, {0, {0, 0, 255}}};
  for (auto& c : cases) {
    clear_to(0, 0, 1);
    // The position is the quad's centre, so 512, 384 with size 1024 x 768 reaches the four edges
    // exactly. Blend 2 weighs by source alpha: 255 replaces the blue with red, 0 leaves the blue
    // as it was.
    ife_keys k = {0, 512, 384, 0, 0, 1024, 768, 255, 0, 0, c.alpha};
    ife_layer l = layer("white.tga", 2, &k, 1);
    ife_interface set{1, 0, &l};
    ife_draw(set, 0);
    std::vector<uint8_t> px = gl().read_pixels();
    int wrong = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      if (px[i] != c.want[0] || px[i + 1] != c.want[1] || px[i + 2] != c.want[2]) wrong++;
    EXPECT_EQ(wrong, 0) << "alpha " << c.alpha;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)); // white.tga draws untextured
  }
}

TEST_F(LayerDraw, BlendModes) {
  struct {
    uint8_t blend;
    GLint src, dst;
  } table[] = {{1, GL_ONE, GL_ONE},
               {2, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
               {3, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
               {4, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}};
  ife_keys k = key(0, 512);
  for (auto& t : table) {
    ife_layer l = layer("white.tga", t.blend, &k, 1);
    ife_interface set{1, 0, &l};
    // ife_draw leaves the layer's blend state set on return, which is why the mode can be read
    // back from GL afterwards.
    ife_draw(set, 0);
    GLint src, dst;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << int(t.blend);
    EXPECT_EQ(src, t.src) << int(t.blend);
    EXPECT_EQ(dst, t.dst) << int(t.blend);
  }
  // The loop has just left blending enabled, so this shows that blend 0 switches it off itself.
  ife_layer l = layer("white.tga", 0, &k, 1);
  ife_interface set{1, 0, &l};
  ife_draw(set, 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(LayerDraw, BlendSevenOnFirstLayerKeepsTheCallersBlending) {
  clear_to(0, 100 / 255.0f, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // Red 100 is added to a green of 100, and both must remain. With blending off the quad would
  // replace the clear colour and green would read 0.
  ife_keys k = {0, 512, 384, 0, 0, 1024, 768, 100, 0, 0, 255};
  ife_layer l = layer("white.tga", 7, &k, 1);
  ife_interface set{1, 0, &l};
  ife_draw(set, 0);
  uint8_t p[4];
  gl().pixel(32, 32, p);
  EXPECT_NEAR(p[0], 100, 1); // added onto the green, as the caller's blending says
  EXPECT_NEAR(p[1], 100, 1);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(LayerDraw, StateLeftOnReturn) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The translation tells a preserved modelview from a freshly loaded identity. The texture matrix
  // gets a scale for the opposite reason: ife_draw must reset that one.
  glTranslatef(3, 4, 5);
  GLfloat before[16], after[16], tex[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(2, 2, 2);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_CULL_FACE);

  ife_keys k = {0, 100, 200, 0, 90, 10, 10, 255, 255, 255, 255};
  ife_layer l = layer("some.tga", 1, &k, 1);
  l.texture = 0;
  ife_interface set{1, 0, &l};
  ife_draw(set, 0);

  GLint mode;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  glGetFloatv(GL_TEXTURE_MATRIX, tex);
  for (int i = 0; i < 16; i++) EXPECT_EQ(tex[i], i % 5 == 0 ? 1 : 0);
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_CULL_FACE}) EXPECT_FALSE(glIsEnabled(cap));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)); // not white.tga: stays on
  // Projection: ortho times translate(100, 200) times rotate(90): x axis turned to y.
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_NEAR(p[0], 0, 1e-6);
  // Rotation by 90 degrees turns the layer's x axis (1, 0) into (0, 1), so the first column has no
  // x part and its y part is the vertical scale, 2 / 768.
  EXPECT_NEAR(p[1], 2.0f / 768, 1e-6);
  EXPECT_NEAR(p[12], 2 * 100.0f / 1024 - 1, 1e-6);
  EXPECT_NEAR(p[13], 2 * 200.0f / 768 - 1, 1e-6);
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_EQ(c[0], 1);

  // An empty set only disables the four and leaves the matrix mode at modelview.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glEnable(GL_LIGHTING);
  ife_interface empty{0, 0, nullptr};
  ife_draw(empty, 0);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  // Setting up the ortho projection alone would leave -1 here; 0 shows that the identity loaded
  // above was not touched.
  EXPECT_EQ(p[12], 0);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(LayerDraw, LayerWithoutKeysIsSkipped) {
  clear_to(0, 0, 0);
  ife_keys k = {0, 512, 384, 0, 0, 1024, 768, 0, 255, 0, 255};
  // The first layer has a null key pointer, so it must be passed over before a key is read, and
  // drawing must go on to the second, which paints the frame green.
  ife_layer layers[2] = {layer("white.tga", 0, nullptr, 0), layer("white.tga", 0, &k, 1)};
  ife_interface set{2, 0, layers};
  ife_draw(set, 0);
  uint8_t p[4];
  gl().pixel(10, 10, p);
  EXPECT_EQ(p[1], 255);
}

// A picture written as TGA, loaded through ife_load and the texture manager,
// drawn full screen: upright, the first pixel row at the top.
TEST_F(LayerDraw, LoadedImageLayerIsUpright) {
  std::string dir = scratch_dir("ife-upright");
  const uint8_t quad[] = {255, 0, 0, 0, 255, 0,     // top: red, green
                          0, 0, 255, 255, 255, 255}; // bottom: blue, white
  for (bool rle : {false, true})
    for (bool top : {false, true}) {
      SCOPED_TRACE(testing::Message() << "rle " << rle << " origin_top " << top);
      // The four rounds write different bytes under one path, and the manager shares textures by
      // name, so it is started again to have the new file decoded.
      tm_start();
      ASSERT_TRUE(tga_write((dir + "/pic.tga").c_str(), 2, 2, 3, quad, rle, top));
      write_text(dir + "/set.ife", "1\n0\npic.tga\n\n\n1\n0\n0 512 384 0 0 1024 768 255 255 255 255\n");
      ife_interface set{};
      ife_load(set, (dir + "/set.ife").c_str(), dir.c_str());
      ASSERT_NE(set.layers[0].texture, 0);
      clear_to(0, 0, 0);
      ife_draw(set, 0);
      // The 2 x 2 image stretched over 64 x 64 pixels has its texel centres at 16 and 48. Probing
      // there keeps clear of the borders, where filtering could mix neighbours. With y up, 48 lies
      // in the upper half, where the first pixel row belongs.
      struct {
        int x, y; // window pixels, y up
        uint8_t r, g, b;
      } probes[] = {{16, 48, 255, 0, 0}, {48, 48, 0, 255, 0}, {16, 16, 0, 0, 255}, {48, 16, 255, 255, 255}};
      for (auto& pr : probes) {
        uint8_t p[4];
        gl().pixel(pr.x, pr.y, p);
        EXPECT_NEAR(p[0], pr.r, 24) << pr.x << "," << pr.y;
        EXPECT_NEAR(p[1], pr.g, 24) << pr.x << "," << pr.y;
        EXPECT_NEAR(p[2], pr.b, 24) << pr.x << "," << pr.y;
      }
      ife_free(set);
    }
}

TEST_F(LayerDraw, LoadNamesTexturesAndClamp) {
  std::string dir = scratch_dir("ife-load");
  const uint8_t px[3] = {9, 9, 9};
  ASSERT_TRUE(tga_write((dir + "/a.tga").c_str(), 1, 1, 3, px, false, false));
  ASSERT_TRUE(tga_write((dir + "/white.tga").c_str(), 1, 1, 3, px, false, false));
  // The content generators' writer, read back by the real loader.
  ife_keys k = key(0, 1);
  // Layers 0 and 3 name one file to show sharing, RT and GLOW are names that get no texture, and
  // rt has no file in the folder.
  ife_layer layers[6] = {layer("a.tga", 0, &k, 1), layer("RT", 0, &k, 1),        layer("GLOW", 0, &k, 1),
                         layer("a.tga", 2, &k, 1), layer("white.tga", 0, &k, 1), layer("rt", 0, &k, 1)};
  ife_interface out{6, 3, layers};
  std::string error;
  ASSERT_TRUE(ife_write((dir + "/s.ife").c_str(), out, &error)) << error;

  std::string log_path = dir + "/log.txt";
  sys_log_to(log_path);
  ife_interface set{};
  ife_load(set, (dir + "/s.ife").c_str(), dir.c_str());
  sys_log_to("");
  std::string log = read_text(log_path);

  ASSERT_EQ(set.layerCount, 6);
  EXPECT_EQ(set.spare, 3);
  EXPECT_NE(log.find("[ife] load: " + dir + "/s.ife\n"), std::string::npos) << log;
  int32_t a = set.layers[0].texture;
  EXPECT_NE(a, 0);
  EXPECT_EQ(set.layers[1].texture, 0); // RT
  EXPECT_EQ(set.layers[2].texture, 0); // GLOW
  EXPECT_EQ(set.layers[3].texture, a); // shared
  EXPECT_NE(set.layers[4].texture, 0); // white.tga is loaded like any image
  EXPECT_NE(set.layers[4].texture, a);
  // A missing image is not fatal: the loader logs it, leaves texture 0 and keeps the layer.
  EXPECT_EQ(set.layers[5].texture, 0); // "rt" is an image name: not found
  EXPECT_NE(log.find("Error occoured ! Texture Loader Error. ( " + dir + "/rt )"), std::string::npos) << log;
  // The first image loaded takes entry 0, and its two references come from layers 0 and 3.
  EXPECT_EQ(tm_entry(0)->refs, 2);
  EXPECT_EQ(tm_entry(0)->mode, 1);
  EXPECT_EQ(std::string(tm_entry(0)->name), dir + "/a.tga");
  for (int32_t t : {a, set.layers[4].texture}) {
    glBindTexture(GL_TEXTURE_2D, t);
    GLint s = 0, tt = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
    EXPECT_EQ(s, GL_CLAMP);
    EXPECT_EQ(tt, GL_CLAMP);
  }
  ife_free(set);
}
