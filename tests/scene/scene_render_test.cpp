// The renderer, the preparation's buffer objects, the scene texture load and
// particle drawing, on a real GL context (Mesa llvmpipe headless), checked by
// reading back pixels and GL state.
#include "scene_test_util.h"

#include "TL/tl_decode.h"
#include "textures/textures.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int W = 64, H = 64;

TestGLContext& gl() {
  static TestGLContext ctx(W, H);
  return ctx;
}

// The offscreen target: an RGBA8 colour buffer, so alpha can be read back.
GLuint fbo() {
  static GLOffscreen target;
  if (!target.fbo) gl_offscreen_create(target, W, H);
  return target.fbo;
}

struct Pixel {
  int r, g, b, a;
};
Pixel centre() {
  uint8_t p[4];
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(W / 2, H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

GLint get_int(GLenum what) {
  GLint v = -1;
  glGetIntegerv(what, &v);
  return v;
}

class SceneGL : public ::testing::Test {
protected:
  VTL_SCENE s;
  void SetUp() override {
    ASSERT_TRUE(gl().ok());
    ext::glBindFramebuffer(GL_FRAMEBUFFER, fbo());
    ASSERT_EQ(ext::glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, W, H);
    vtl_offset = {};
    std::memset(&s, 0, sizeof s);
  }
  void TearDown() override { vtl_freescene(s); }

  // Square quads across the view at the given depths (y), one material each:
  // red, green, blue, white; unlit, untextured, depth test and write, no
  // blending. The camera looks from (0, -10, 0) at the origin.
  void quads(std::initializer_list<float> ys) {
    vtl_newscene(s, "quads");
    s.camerafov = 1.0f;
    s.cameranear = 1.0f;
    s.camerafar = 100.0f;
    int n = static_cast<int>(ys.size());
    vtl_newmaterials(s, n);
    vtl_newobjects(s, n);
    const VTL_RGB colours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    int i = 0;
    for (float y : ys) {
      s.materials[i].ambient = colours[i % 4];
      s.objects[i].material = i;
      vtl_setstr(s.objects[i].name, "quad" + std::to_string(i));
      std::vector<VTL_VECTOR> v = {{-3, y, -3}, {3, y, -3}, {3, y, 3}, {-3, y, 3}};
      std::vector<VTL_FACE> f = {{0, 1, 2}, {0, 2, 3}};
      vtl_setmesh(s, i, v, f);
      i++;
    }
    std::vector<VTL_KEYVECTOR> eye = {{0, 0, -10, 0}}, target = {{0, 0, 0, 0}};
    vtl_setcamera(s, eye, target);
  }
  Pixel draw(float t = 0) {
    vtl_clear();
    vtl_render(s, t);
    return centre();
  }
};

TEST_F(SceneGL, BlendFiveKeepsThePreviousObjectsBlending) {
  struct Case {
    uint8_t blend;
    Pixel want;
  } cases[] = {{5, {255, 255, 0, 255}}, {255, {255, 255, 0, 255}}, {0, {0, 255, 0, 255}}};
  for (const Case& c : cases) {
    quads({0, 0});
    s.materials[0].blend = 1; // additive
    s.materials[1].blend = c.blend;
    s.materials[0].depthtest = s.materials[1].depthtest = 3;
    vtl_preparescene(s);
    Pixel p = draw();
    EXPECT_EQ(p.r, c.want.r) << int(c.blend);
    EXPECT_EQ(p.g, c.want.g) << int(c.blend);
    vtl_freescene(s);
  }
}

TEST_F(SceneGL, DepthTestFourKeepsThePreviousObjectsDepthUse) {
  // Red in front writes depth; green behind it draws with the test off (2);
  // blue further behind keeps the test off with 4 and shows, but with 0 it is
  // hidden by red's depth.
  struct Case {
    uint8_t depthtest;
    Pixel want;
  } cases[] = {{4, {0, 0, 255, 255}}, {200, {0, 0, 255, 255}}, {0, {0, 255, 0, 255}}};
  for (const Case& c : cases) {
    quads({0, 2, 3});
    s.materials[0].depthtest = 0;
    s.materials[1].depthtest = 2;
    s.materials[2].depthtest = c.depthtest;
    vtl_preparescene(s);
    Pixel p = draw();
    EXPECT_EQ(p.g, c.want.g) << int(c.depthtest);
    EXPECT_EQ(p.b, c.want.b) << int(c.depthtest);
    vtl_freescene(s);
  }
}

TEST_F(SceneGL, DepthFuncTable) {
  const std::pair<uint8_t, GLenum> cases[] = {{0, GL_LESS},    {1, GL_LEQUAL}, {2, GL_EQUAL}, {3, GL_GREATER},
                                              {4, GL_GEQUAL}, {5, GL_LESS},   {7, GL_LESS},  {255, GL_LESS}};
  for (auto [value, want] : cases) {
    quads({0});
    s.materials[0].depthfunc = value;
    vtl_preparescene(s);
    draw();
    EXPECT_EQ(get_int(GL_DEPTH_FUNC), static_cast<GLint>(want)) << int(value);
    vtl_freescene(s);
  }
}

TEST_F(SceneGL, DistanceModeAtExactlyTheDrawDistance) {
  struct Case {
    uint8_t mode;
    float drawdistance;
    bool drawn;
  } cases[] = {{1, 10.0f, true}, {1, std::nextafter(10.0f, 0.0f), false}, {0, 0.0f, true}, {2, 1000.0f, false}};
  for (const Case& c : cases) {
    quads({0});
    s.objects[0].distancemode = c.mode;
    s.drawdistance = c.drawdistance;
    vtl_preparescene(s);
    EXPECT_EQ(draw().r, c.drawn ? 255 : 0) << int(c.mode) << " " << c.drawdistance;
    vtl_freescene(s);
  }
}

TEST_F(SceneGL, InvisibleAndOutOfRangePassesAreNeverDrawn) {
  for (int which = 0; which < 3; which++) {
    quads({0});
    vtl_preparescene(s); // maxpassno 0
    if (which == 0) s.objects[0].visible = 0;
    if (which == 1) s.objects[0].passno = 1;
    if (which == 2) s.objects[0].passno = -1;
    EXPECT_EQ(draw().r, 0) << which;
    vtl_freescene(s);
  }
  // Passes in order: the pass-1 object is drawn over the pass-0 one whatever
  // their index order; a huge pass number costs no loop over empty passes.
  quads({0, 0});
  s.objects[0].passno = 0x7FFFFFFF;
  s.materials[0].depthtest = s.materials[1].depthtest = 3;
  vtl_preparescene(s);
  EXPECT_EQ(s.maxpassno, 0x7FFFFFFF);
  Pixel p = draw();
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
}

TEST_F(SceneGL, LitMaterialDrawsWithDiffuseAlphaUnlitWithConstantAlpha) {
  for (bool lit : {true, false}) {
    quads({0});
    s.materials[0].constantalpha = 0.3f;
    s.materials[0].receivelight = lit;
    s.lights[0].enabled = 1;
    s.lights[0].pos = {0, -10, 0};
    s.lights[0].diffuse = {1, 1, 1};
    std::vector<VTL_VECTOR> n(4, VTL_VECTOR{0, -1, 0});
    vtl_setnormals(s, 0, n);
    vtl_preparescene(s);
    Pixel p = draw();
    if (lit) {
      EXPECT_EQ(p.a, 255);
    } else {
      EXPECT_NEAR(p.a, 76.5, 0.6);
      EXPECT_EQ(p.r, 255);
      EXPECT_EQ(p.g, 0);
    }
    vtl_freescene(s);
  }
}

TEST_F(SceneGL, NoCameraTrackLogsAndDrawsNothing) {
  quads({0});
  vtl_setcamera(s, std::vector<VTL_KEYVECTOR>{{0, 0, -10, 0}}, {});
  vtl_preparescene(s);
  LogCapture log;
  EXPECT_EQ(draw().r, 0);
  EXPECT_EQ(log.text(), "ZIVURARO: Scene not renderable without camera animation target and position track\n");
}

// The camera and lights handed back are those the scene was drawn with, and
// setting the lights again under that camera puts GL's lights back as drawn.
TEST_F(SceneGL, RenderHandsBackTheCameraAndLightsItDrewWith) {
  quads({0});
  vtl_setcamera(s, std::vector<VTL_KEYVECTOR>{{0, 0, -10, 0}, {1000, 0, -20, 4}},
                std::vector<VTL_KEYVECTOR>{{0, 0, 0, 0}});
  s.lights[0].enabled = 1;
  s.lights[0].pos = {1, -10, 2};
  s.lights[0].diffuse = {1, 0.5f, 0.25f};
  s.lights[2].enabled = 1;
  std::vector<VTL_KEYVECTOR> light_track = {{0, 5, 6, 7}, {1000, 5, 6, 7}};
  vtl_setlightpositions(s, 2, light_track);
  vtl_preparescene(s);
  vtl_clear();
  VTL_VIEW view = vtl_render(s, 500);
  ASSERT_TRUE(view.drawn);
  VTL_VECTOR eye = vtl_cameratrack(s.camerapositions, s.camerapositionease, s.camerapositioncount, 500);
  EXPECT_EQ(view.eye.y, eye.y);
  EXPECT_EQ(view.eye.z, eye.z);
  EXPECT_GT(view.eye.z, 0.0f); // between the keys, not at either
  EXPECT_LT(view.eye.z, 4.0f);
  EXPECT_EQ(view.target.y, 0.0f);
  EXPECT_TRUE(view.lights[0].enabled);
  EXPECT_FALSE(view.lights[1].enabled);
  const float diffuse[4] = {1, 0.5f, 0.25f, 1}, position0[4] = {1, -10, 2, 1}, position2[4] = {5, 6, 7, 1};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(view.lights[0].diffuse[k], diffuse[k]) << k;
    EXPECT_EQ(view.lights[0].position[k], position0[k]) << k;
    EXPECT_EQ(view.lights[2].position[k], position2[k]) << k;
  }

  GLfloat drawn[4], again[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, drawn);
  const GLfloat elsewhere[4] = {9, 9, 9, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, elsewhere);
  glDisable(GL_LIGHT2);
  glEnable(GL_LIGHT1);
  vtl_setlights(view);
  glGetLightfv(GL_LIGHT0, GL_POSITION, again);
  for (int k = 0; k < 4; k++) EXPECT_EQ(again[k], drawn[k]) << k;
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));

  // Without a camera nothing is drawn and the camera is handed back as it was.
  vtl_eye = {1, 2, 3};
  vtl_setcamera(s, std::vector<VTL_KEYVECTOR>{{0, 0, -10, 0}}, {});
  VTL_VIEW none = vtl_render(s, 0);
  EXPECT_FALSE(none.drawn);
  EXPECT_EQ(none.eye.z, 3.0f);
}

TEST_F(SceneGL, PreparationMakesFourBuffersPerObject) {
  auto size_of = reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(SDL_GL_GetProcAddress("glGetBufferParameterivARB"));
  ASSERT_NE(size_of, nullptr);
  quads({0, 1});
  std::vector<VTL_TEXTCOORD> uv(4, VTL_TEXTCOORD{0.5f, 0.5f});
  vtl_setuvs(s, 0, uv); // material 0 is not textured: a name but no data
  vtl_setuvs(s, 1, uv);
  s.materials[1].textured = 1;
  vtl_preparescene(s);
  auto bytes = [&](int32_t name) {
    GLint v = -1;
    ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(name));
    size_of(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &v);
    return v;
  };
  for (int i = 0; i < 2; i++) {
    const VTL_OBJECT& o = s.objects[i];
    EXPECT_NE(o.vertexbuffer, 0);
    EXPECT_NE(o.indexbuffer, o.vertexbuffer);
    EXPECT_NE(o.normalbuffer, 0);
    EXPECT_NE(o.uvbuffer, 0);
    EXPECT_EQ(bytes(o.vertexbuffer), 48);
    EXPECT_EQ(bytes(o.indexbuffer), 24);
    EXPECT_EQ(bytes(o.normalbuffer), 0); // no normals
  }
  EXPECT_EQ(bytes(s.objects[0].uvbuffer), 0);
  EXPECT_EQ(bytes(s.objects[1].uvbuffer), 32);
}

// ---------------------------------------------------------------------------
// Scene textures through the texture manager and TL's decoders.


TEST_F(SceneGL, SceneTexturesShareByNameAndMode) {
  use_tl_decoders();
  tm_start();
  std::string dir = scratch_dir("scene-textures");
  uint8_t px[4 * 4 * 3];
  for (uint8_t& b : px) b = 200;
  ASSERT_TRUE(tga_write((dir + "/a.tga").c_str(), 4, 4, 3, px, false, false));
  ASSERT_TRUE(tga_write((dir + "/env.tga").c_str(), 4, 4, 3, px, false, false));

  quads({0, 0, 0, 0});
  vtl_newmaterials(s, 5);
  const char* names[] = {"a.tga", "a.tga", "a.tga", "$framebuffer$.jpg", "a.tga"};
  const int32_t modes[] = {3, 3, 1, 3, 3};
  for (int i = 0; i < 5; i++) {
    vtl_setstr(s.materials[i].texturename, names[i]);
    s.materials[i].magtype = modes[i];
    s.materials[i].textured = i != 4;
  }
  s.materials[4].envmap = 1;
  vtl_setstr(s.materials[4].envmaptexture, "env.tga");
  vtl_setstr(s.objects[0].particledata.particletexture, "env.tga");
  vtl_setstr(s.objects[1].particledata.particletexture, "a.tga");
  s.objects[0].particledata.particleenabled = 1;
  vtl_loadscenetextures(s, dir.c_str());

  EXPECT_NE(s.materials[0].texturehandle, 0);
  EXPECT_EQ(s.materials[1].texturehandle, s.materials[0].texturehandle);
  EXPECT_NE(s.materials[2].texturehandle, 0);
  EXPECT_NE(s.materials[2].texturehandle, s.materials[0].texturehandle);
  EXPECT_EQ(s.materials[3].texturehandle, 0);
  EXPECT_EQ(s.materials[4].texturehandle, 0); // not textured: nothing loaded
  EXPECT_NE(s.materials[4].envmaphandle, 0);
  EXPECT_EQ(s.objects[0].particledata.particlehandle, s.materials[4].envmaphandle); // same file, mode 3
  EXPECT_EQ(s.objects[1].particledata.particlehandle, 0); // emitter off: no texture
  const txNode* e = tm_entry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->name), dir + "/a.tga");
  EXPECT_EQ(e->refs, 2);
}

// ---------------------------------------------------------------------------
// Particles on screen.

TEST_F(SceneGL, ParticlesDrawAdditiveQuadsAndRestoreTheDepthMask) {
  quads({0});
  s.objects[0].visible = 0;
  VTL_PARTICLEDATA& p = s.objects[0].particledata;
  p.particleenabled = 1;
  p.newparticle = 1;
  p.power = 10;
  p.deltapower = 1;
  p.size = 2;
  p.color = {0.5f, 0.25f, 0};
  std::vector<VTL_KEYVECTOR> eye = {{0, 3, -10, 2}}, target = {{0, 0, 0, 0}};
  vtl_setcamera(s, eye, target);
  vtl_preparescene(s);
  vtl_initparticles(s, 100);
  vtl_clear();
  vtl_render(s, 0);
  glDisable(GL_LIGHTING);
  vtl_particles(s, 0);
  Pixel px = centre();
  EXPECT_NEAR(px.r, 128, 1);
  EXPECT_NEAR(px.g, 64, 1);
  EXPECT_EQ(px.b, 0);
  vtl_particles(s, 0); // the first particle and a new one, added to the picture
  px = centre();
  EXPECT_EQ(px.r, 255);
  EXPECT_NEAR(px.g, 191, 1);
  EXPECT_EQ(get_int(GL_DEPTH_WRITEMASK), GL_TRUE);
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(vtl_liveparticles(s), 2);

  // A camera looking exactly along the y axis skips the whole call.
  vtl_eye = {0, -10, 0};
  vtl_target = {0, 0, 0};
  vtl_particles(s, 0);
  EXPECT_EQ(vtl_liveparticles(s), 2);
  EXPECT_EQ(s.particles[0].life, 8.0f);
  EXPECT_EQ(get_int(GL_DEPTH_WRITEMASK), GL_TRUE);

  // Without a pool nothing happens.
  VTL_SCENE none;
  vtl_newscene(none, "none");
  vtl_particles(none, 0);
  EXPECT_EQ(none.particles, nullptr);
}

} // namespace
