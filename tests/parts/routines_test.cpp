// Part routines on a real GL context, with small scenes built in memory in
// place of the loaded ones: what the pictures and the scene fields show.
#include "parts/parts.h"
#include "platform/platform.h"
#include "assets/assets.h"
#include "runtime/frame.h"
#include "scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr int W = 96, H = 72;

TestGLContext& gl() {
  static TestGLContext ctx(W, H);
  return ctx;
}

// A scene with one still camera and an unlit material of the given colour.
void make_scene(VTL_SCENE& s, const char* name, VTL_VECTOR eye, VTL_VECTOR target, VTL_RGB colour = {1, 0, 0}) {
  vtl_newscene(s, name);
  s.camerafov = 1.0471976f; // 60 degrees
  s.cameranear = 1;
  s.camerafar = 100000;
  const VTL_KEYVECTOR p[1] = {{0, eye.x, eye.y, eye.z}}, t[1] = {{0, target.x, target.y, target.z}};
  vtl_setcamera(s, p, t);
  VTL_MATERIAL* m = vtl_newmaterials(s, 1);
  m[0].ambient = colour;
}

// A square of side 2 * half centred at c, in the plane normal to `axis`
// (0 x, 1 y, 2 z), as object i.
void set_square(VTL_SCENE& s, int32_t i, VTL_VECTOR c, float half, int axis) {
  std::vector<VTL_VECTOR> v(4);
  const float d[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int k = 0; k < 4; k++) {
    float p[3] = {c.x, c.y, c.z};
    p[(axis + 1) % 3] += d[k][0];
    p[(axis + 2) % 3] += d[k][1];
    v[k] = {p[0], p[1], p[2]};
  }
  const VTL_FACE f[2] = {{0, 1, 2}, {0, 2, 3}};
  ASSERT_TRUE(vtl_setmesh(s, i, v, f));
}

// The sync time of the last play().
float played_sync = 0;

// Plays one routine at sync time origin + e and returns the frame.
std::vector<uint8_t> play(int id, float e, float p1 = 1, float p2 = 0, float p3 = 0, float p4 = 0, float p5 = 0,
                          float p6 = 0) {
  const int32_t origin = 4000;
  played_sync = static_cast<float>(origin + static_cast<double>(e));
  vtl_clear();
  runtime_reset_gl_state();
  while (glGetError() != GL_NO_ERROR) {
  }
  part_routines[id](PartFrame{played_sync}, origin, p1, p2, p3, p4, p5, p6);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "id " << id << " at e " << e;
  return gl().read_pixels();
}

const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(static_cast<size_t>(y) * W + x) * 4]; }

int max_in_region(const std::vector<uint8_t>& px, int x0, int x1, int channel) {
  int m = 0;
  for (int y = 0; y < H; y++)
    for (int x = x0; x < x1; x++) m = std::max(m, static_cast<int>(at(px, x, y)[channel]));
  return m;
}

int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int m = 0;
  for (size_t k = 0; k < a.size(); k++) m = std::max(m, std::abs(a[k] - b[k]));
  return m;
}

// A solid 1x1 texture.
int32_t solid_texture(uint8_t r, uint8_t g, uint8_t b) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  const uint8_t px[4] = {r, g, b, 255};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return static_cast<int32_t>(t);
}

class Routines : public ::testing::Test {
protected:
  std::vector<VTL_SCENE*> made;
  void SetUp() override {
    ASSERT_TRUE(gl().ok());
    vtl_offset = {0, 0, 0};
  }
  void TearDown() override {
    for (VTL_SCENE* s : made) vtl_freescene(*s);
  }
  VTL_SCENE& scene(VTL_SCENE& s) {
    made.push_back(&s);
    return s;
  }
  // The trench's scene from an eye at (-100, 0, 0), lit white from the eye,
  // with a white floor and a green upper texture.
  void trench_scene(VTL_VECTOR target) {
    VTL_SCENE& s = scene(part3_scene);
    make_scene(s, "part3", {-100, 0, 0}, target);
    s.lights[0].enabled = 1;
    s.lights[0].pos = {-100, 0, 0};
    s.lights[0].ambient = {1, 1, 1};
    s.lights[0].diffuse = {1, 1, 1};
    vtl_preparescene(s);
    parts_fill_jitter();
    bottom_texture = solid_texture(255, 255, 255);
    upper_texture = solid_texture(0, 255, 0);
  }
};
} // namespace

TEST_F(Routines, EveryIdButFourHasARoutine) {
  for (int id = 0; id <= 16; id++) EXPECT_EQ(part_routines[id] != nullptr, id != 0 && id != 4) << id;
}

// Id 8: only edges near the camera light up; the lit region grows with R.
TEST_F(Routines, WireGlowFadesWithDistanceFromTheEye) {
  VTL_SCENE& s = scene(part4_scene);
  make_scene(s, "part4", {0, -100, 0}, {0, 0, 0});
  vtl_newobjects(s, 2);
  set_square(s, 0, {-25, 0, 0}, 12, 1);   // about 100 from the eye, left of centre
  set_square(s, 1, {300, 1000, 0}, 150, 1); // about 1140 away, right of centre
  vtl_preparescene(s);

  // u = 900: R is about 878; the near square glows blue with white cores,
  // the far one stays dark.
  std::vector<uint8_t> px = play(8, 900);
  EXPECT_GT(max_in_region(px, 0, W / 2, 2), 150);
  EXPECT_GT(max_in_region(px, 0, W / 2, 0), 150); // the white core pass
  EXPECT_EQ(max_in_region(px, W / 2 + 4, W, 2), 0);
  for (int32_t i = 0; i < s.objectcount; i++) EXPECT_EQ(s.objects[i].visible, 0) << i;
  EXPECT_NEAR(vtl_eye.y, -100, 1e-4);

  // u = 100: R is 100 and every vertex lies farther: nothing lights up.
  px = play(8, 100);
  EXPECT_EQ(max_in_region(px, 0, W, 2), 0);
  // u = 1000: R is 1200 and the far square shows too.
  px = play(8, 1000);
  EXPECT_GT(max_in_region(px, W / 2 + 4, W, 2), 20);
}

// Id 8: the wide glow lines stay inside the picture's viewport.
TEST_F(Routines, WireLinesStayInsideThePicture) {
  VTL_SCENE& s = scene(part4_scene);
  make_scene(s, "part4", {0, -100, 0}, {0, 0, 0});
  vtl_newobjects(s, 1);
  set_square(s, 0, {0, 0, 0}, 73, 1); // its upright edges just inside the picture's sides
  vtl_preparescene(s);
  glViewport(16, 8, 64, 56);
  std::vector<uint8_t> px = play(8, 1000);
  glViewport(0, 0, W, H);
  int inside = 0, outside = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      bool in = x >= 16 && x < 80 && y >= 8 && y < 64;
      (in ? inside : outside) = std::max(in ? inside : outside, static_cast<int>(at(px, x, y)[2]));
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

// Id 9: every object visible again; the burst emitter runs from e = 1440 on.
TEST_F(Routines, SolidSceneAndBurstSwitch) {
  VTL_SCENE& s = scene(part4_scene);
  make_scene(s, "part4", {0, -100, 0}, {0, 0, 0});
  vtl_newobjects(s, 3);
  for (int32_t i = 0; i < 3; i++) set_square(s, i, {0, 0, 0}, 10, 1);
  vtl_preparescene(s);
  for (int32_t i = 0; i < 3; i++) s.objects[i].visible = 0;
  s.objects[2].rotation.x = 45;
  std::vector<uint8_t> px = play(9, 1439, 10);
  for (int32_t i = 0; i < 3; i++) EXPECT_NE(s.objects[i].visible, 0) << i;
  EXPECT_EQ(s.objects[2].rotation.x, 0);
  EXPECT_EQ(s.objects[2].particledata.particleenabled, 0);
  EXPECT_GT(at(px, W / 2, H / 2)[0], 200); // the square, solid
  play(9, 1440, 10);
  EXPECT_NE(s.objects[2].particledata.particleenabled, 0);
}

// Id 3: the trench lies around the camera until it rises away after 16000.
TEST_F(Routines, TrenchLiesAroundTheCameraThenRises) {
  trench_scene({-100, 1000, 0});

  // e = 0: floor below the horizon, open sky above.
  std::vector<uint8_t> px = play(3, 0);
  EXPECT_GT(at(px, W / 2, 4)[0], 40);       // the floor (bottom texture, white)
  EXPECT_EQ(at(px, W / 2, H - 4)[0] + at(px, W / 2, H - 4)[1], 0); // sky
  // e = 20000: lifted by 4000, all of it above the camera.
  px = play(3, 20000);
  EXPECT_EQ(at(px, W / 2, 4)[0] + at(px, W / 2, 4)[1], 0);
  EXPECT_GT(at(px, W / 2, H - 4)[0], 10);
}

// Id 3: in the frames where the rising floor passes through the eye the
// trench is left out; it would fill the picture, seen from a hair above.
TEST_F(Routines, TrenchFloorNeverFillsThePictureFromInsideTheEye) {
  trench_scene({-100, 1000, -1000}); // looking 45 degrees down
  // The floor under the eye (z = h - 300 + fine jitter of at most 31) meets
  // it near h = 300: from e = 16260 to 16340 it is never 80 from the eye.
  int floor_frames = 0;
  for (float e = 16260; e <= 16340; e += 2) floor_frames += at(play(3, e), W / 2, H / 2)[0] > 40 ? 1 : 0;
  EXPECT_EQ(floor_frames, 0);
  // Well below the floor's pass the trench is drawn as before.
  std::vector<uint8_t> px = play(3, 16000);
  EXPECT_GT(at(px, W / 2, H / 2)[0], 40);
}

// Id 11: the world slides in along y through the world offset, which is
// back at 0 afterwards; object 1 keeps its pose.
TEST_F(Routines, CrashSlidesInAndLeavesTheOffsetAtZero) {
  VTL_SCENE& s = scene(part3crashed_scene);
  make_scene(s, "part3crashed", {-500, 0, 0}, {0, 0, 0});
  vtl_newobjects(s, 3);
  for (int32_t i = 0; i < 3; i++) set_square(s, i, {0, 0, 0}, 40, 0);
  vtl_preparescene(s);
  s.objects[1].pivot = {5, 6, 7};
  s.objects[0].pivot = {1, 2, 3};
  vtl_offset = {11, 22, 33};

  std::vector<uint8_t> px = play(11, 0, 8); // 18000 units to the side: out of view
  EXPECT_EQ(at(px, W / 2, H / 2)[0], 0);
  EXPECT_EQ(vtl_offset.x, 11);
  EXPECT_EQ(vtl_offset.y, 0);
  EXPECT_EQ(vtl_offset.z, 33);
  EXPECT_FLOAT_EQ(s.objects[0].rotation.y, 95);
  EXPECT_FLOAT_EQ(s.objects[2].rotation.y, 95);
  EXPECT_EQ(s.objects[0].pivot.x, 0);
  EXPECT_EQ(s.objects[1].rotation.y, 0);
  EXPECT_EQ(s.objects[1].pivot.x, 5);

  vtl_offset = {0, 0, 0};
  px = play(11, 8000, 8); // arrived
  EXPECT_GT(at(px, W / 2, H / 2)[0], 200);
  EXPECT_FLOAT_EQ(s.objects[2].rotation.y, -5);
}

// Going back from id 7 to id 5, or skipping part of id 7 into id 6, shows
// the same pictures as playing straight through.
TEST_F(Routines, SpinPartsReplayAfterSeeks) {
  VTL_SCENE& a = scene(part2a_scene);
  VTL_SCENE& b = scene(part2b_scene);
  VTL_SCENE& k = scene(kockak_scene);
  for (VTL_SCENE* s : {&a, &b}) {
    make_scene(*s, s == &a ? "part2a" : "part2b", {0, -300, 600}, {0, 0, 0}, {0.2f, 0.9f, 0.4f});
    vtl_newobjects(*s, 2);
    set_square(*s, 0, {150, 0, 0}, 40, 2);
    set_square(*s, 1, {0, 120, 0}, 25, 2);
    s->objects[0].pivot = {30, 0, 0};
    vtl_preparescene(*s);
  }
  make_scene(k, "kockak", {0, -300, 600}, {0, 0, 0});
  vtl_preparescene(k);

  std::vector<uint8_t> fresh5 = play(5, 200, 2);
  ASSERT_GT(max_in_region(fresh5, 0, W, 1), 200);
  std::vector<uint8_t> turned = play(7, 499 * 2, 2);
  EXPECT_NEAR(a.objects[0].rotation.z, -179.64, 1e-3);
  EXPECT_EQ(a.objects[0].pivot.x, 0);
  EXPECT_GT(max_difference(turned, fresh5), 100);
  EXPECT_EQ(max_difference(play(5, 200, 2), fresh5), 0);

  play(7, 1000 * 2, 2); // the end of id 7
  EXPECT_FLOAT_EQ(b.objects[0].rotation.z, -360);
  std::vector<uint8_t> forward6 = play(6, 300, 2);
  play(7, 700 * 2, 2); // left half way
  EXPECT_NEAR(b.objects[0].rotation.z, -252, 1e-3);
  EXPECT_EQ(max_difference(play(6, 300, 2), forward6), 0);
}

// Ids 13-15: camera key 0, target key 0 and light 0 follow the orbit.
TEST_F(Routines, NightHallOrbitWritesCameraAndLight) {
  VTL_SCENE& s = scene(areenanight_scene);
  make_scene(s, "areenanight", {0, 0, 500}, {1, 1, 0});
  const VTL_KEYVECTOR track[2] = {{0, 1, 2, 3}, {100, 4, 5, 6}};
  vtl_setlightpositions(s, 0, track);
  s.lights[0].enabled = 1;
  vtl_preparescene(s);

  play(14, 0, 10, -121);
  EXPECT_NEAR(s.camerapositions[0].x, -69, 1e-3);
  EXPECT_NEAR(s.camerapositions[0].y, 536, 1e-3);
  EXPECT_NEAR(s.camerapositions[0].z, 200, 1e-3);
  EXPECT_NEAR(s.cameratargets[0].z, 40, 1e-6);
  EXPECT_EQ(s.lights[0].positioncount, 0);
  EXPECT_NEAR(s.lights[0].pos.y, 536, 1e-3);
  EXPECT_NEAR(s.lights[0].pos.z, 100, 1e-3);
  EXPECT_NEAR(vtl_eye.y, 536, 1e-3); // drawn with exactly that camera
  EXPECT_NEAR(vtl_target.x, -69, 1e-3);

  play(13, 30000, 30); // radius 400 at the end of the credits
  double dx = s.camerapositions[0].x + 69, dy = s.camerapositions[0].y - 36;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 400, 1e-2);
  EXPECT_NEAR(std::atan2(dx, dy), std::remainder(played_sync / 10000.0, 2 * M_PI), 1e-4);
}

// Id 10: the poster in a cell moves on by one every 3000 units.
TEST_F(Routines, PostersMoveOnEvery3000) {
  VTL_SCENE& s = scene(part6_scene);
  // From the sphere's centre towards the cell a 3..4, b 4..5 (q = 1, r = 2).
  const double az = 70 * M_PI / 180;
  make_scene(s, "part6", {0, -200, -100},
             {static_cast<float>(500 * std::cos(az)), static_cast<float>(500 * std::sin(az) - 200), -100});
  s.camerafar = 10;
  vtl_preparescene(s);
  for (int k = 0; k < POSTER_COUNT; k++) poster_textures[k] = solid_texture(static_cast<uint8_t>(k * 14), 200, 0);
  kockaoldal_texture = solid_texture(255, 255, 255);

  // The poster colour times (0.4, 0.5, 0.4): poster 7 + n at the centre.
  auto red_at_centre = [&](float e) { return static_cast<int>(at(play(10, e), W / 2, H / 2)[0]); };
  EXPECT_NEAR(red_at_centre(0), 7 * 14 * 0.4, 2);
  EXPECT_NEAR(red_at_centre(1400), 7 * 14 * 0.4, 2);
  EXPECT_NEAR(red_at_centre(3000), 8 * 14 * 0.4, 2);
  EXPECT_NEAR(red_at_centre(4500), 9 * 14 * 0.4, 2); // 1.5 goes to 2
  EXPECT_EQ(s.camerafar, 100000);                    // the far plane written
}
