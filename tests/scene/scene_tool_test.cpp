// vantrel scene and vantrel preview scene, run as the real tool on files the
// writer made.
#include "scene_test_util.h"

#include "TL/tl_decode.h"
#include "textures/textures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

std::string vantrel() { return build_dir() + "/vantrel"; }

// A textured, unlit quad across the view and an emitter in front of it.
void write_preview_scene(const std::string& dir) {
  VTL_SCENE s;
  vtl_newscene(s, "preview");
  s.camerafov = 1.0f;
  s.cameranear = 1.0f;
  s.camerafar = 100.0f;
  VTL_MATERIAL* m = vtl_newmaterials(s, 1);
  m[0].textured = 1;
  vtl_setstr(m[0].texturename, "red.tga");
  VTL_OBJECT* o = vtl_newobjects(s, 2);
  std::vector<VTL_VECTOR> v = {{-6, 0, -6}, {6, 0, -6}, {6, 0, 6}, {-6, 0, 6}};
  std::vector<VTL_FACE> f = {{0, 1, 2}, {0, 2, 3}};
  vtl_setmesh(s, 0, v, f);
  std::vector<VTL_TEXTCOORD> uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  vtl_setuvs(s, 0, uv);
  // The emitter object has no mesh and is invisible; its particles are drawn all the same.
  o[1].visible = 0;
  // At x = 4 the emitter sits beside the view's centre, so the centre pixel stays red; at y = -2
  // it is nearer the eye than the quad at y = 0.
  o[1].pivot = {4, -2, 0};
  VTL_PARTICLEDATA& p = o[1].particledata;
  p.particleenabled = 1;
  p.newparticle = 3;
  // Life falls by deltapower each step, so 20 outlasts the 11 steps of the preview test and all 33
  // particles are still alive at its end.
  p.power = 20;
  p.deltapower = 1;
  p.size = 0.3f;
  p.color = {0, 0, 1};
  p.deltavector = {0, 0, 0.05f};
  p.deltavectorspread = {0.1f, 0, 0.1f};
  // The eye stays at z = 1 with the target at z = 0, since a view exactly along the y axis makes
  // vtl_particles skip its whole call.
  std::vector<VTL_KEYVECTOR> eye = {{0, 0, -10, 1}, {1000, 0, -8, 1}}, target = {{0, 0, 0, 0}};
  vtl_setcamera(s, eye, target);
  ASSERT_TRUE(vtl_writescene(s, (dir + "/preview.vtl").c_str()));
  vtl_freescene(s);
  std::vector<uint8_t> red(8 * 8 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  ASSERT_TRUE(tga_write((dir + "/red.tga").c_str(), 8, 8, 3, red.data(), false, false));
}

// Skips each test when the tool has not been built, as the tests start it as a separate process.
class VantrelScene : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::filesystem::exists(vantrel())) GTEST_SKIP() << "vantrel is not built";
  }
};

TEST_F(VantrelScene, PrintsTheSceneAsJson) {
  std::string dir = scratch_dir("vantrel-scene");
  write_preview_scene(dir);
  RunResult r = run_program(vantrel(), {"scene", dir + "/preview.vtl"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The output includes stderr and is parsed whole, so a successful load must not log anything.
  nlohmann::json j = nlohmann::json::parse(r.output);
  EXPECT_EQ(j["name"], "preview");
  EXPECT_EQ(j["versionmajor"], 1);
  EXPECT_EQ(j["objectcount"], 2);
  EXPECT_EQ(j["camerafov"], 1.0);
  EXPECT_EQ(j["materials"][0]["texturename"], "red.tga");
  EXPECT_EQ(j["objects"][0]["arrays"]["vertices"]["length"], 4);
  EXPECT_EQ(j["objects"][0]["arrays"]["vertices"]["first"][1], nlohmann::json::parse("[6, 0, -6]"));
  // Four uvs were written but first holds three: it is an excerpt, while length gives the full
  // count.
  EXPECT_EQ(j["objects"][0]["arrays"]["uvs"]["first"].size(), 3u);
  EXPECT_EQ(j["objects"][1]["particledata"]["newparticle"], 3);
  EXPECT_EQ(j["camerapositions"][1]["time"], 1000);
  EXPECT_EQ(j["lights"].size(), 8u);
  EXPECT_EQ(j["load"]["refused"], 0);

  // A refused part: exit 1, the JSON of what loaded, the log line on stderr.
  std::vector<uint8_t> f;
  ASSERT_TRUE(sys_read_file(dir + "/preview.vtl", f));
  // The writer puts chunks back to back without padding, so losing three bytes cuts into the last
  // chunk.
  f.resize(f.size() - 3);
  std::string cut = dir + "/cut.vtl";
  write_text(cut, std::string(f.begin(), f.end()));
  r = run_program(vantrel(), {"scene", cut}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("runs past the end of the file"), std::string::npos) << r.output;

  r = run_program(vantrel(), {"scene", dir + "/none.vtl"}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("File (" + dir + "/none.vtl) not found."), std::string::npos) << r.output;
  // Exit code 2 marks wrong arguments, here a missing path; 1 marks a file that failed to load.
  EXPECT_EQ(run_program(vantrel(), {"scene"}, {}).exit_code, 2);
}

TEST_F(VantrelScene, PreviewRendersThePictureWithParticles) {
  std::string dir = scratch_dir("vantrel-preview");
  write_preview_scene(dir);
  std::string png = dir + "/out.png";
  RunResult r = run_program(
      vantrel(), {"preview", "scene", dir + "/preview.vtl", "--time", "200", "--size", "80x60", "--out", png}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Log lines may come before the JSON, so parsing starts at the first brace that ends a line.
  size_t brace = r.output.find("{\n");
  ASSERT_NE(brace, std::string::npos) << r.output;
  nlohmann::json j = nlohmann::json::parse(r.output.substr(brace));
  EXPECT_EQ(j["steps"], 11);          // 0, 20, ..., 180, then 200
  EXPECT_EQ(j["liveparticles"], 33); // three per step, none old enough to die
  std::string error;
  txBitmap* b = tl_load_file(png.c_str(), error);
  ASSERT_NE(b, nullptr) << error;
  EXPECT_EQ(b->width, 80);
  EXPECT_EQ(b->height, 60);
  // The centre shows the red texture; the picture holds blue particles.
  int ch = b->format ? 4 : 3;
  // Row 30, column 40 of the 80 by 60 picture is pixel 2440, at byte 7320 with three channels.
  const uint8_t* c = b->images[0] + (30 * 80 + 40) * ch;
  EXPECT_GT(c[0], 200);
  EXPECT_LT(c[2], 60);
  bool blue = false;
  // The texture has no blue in it, so a pixel with blue above 100 is taken as a particle.
  for (int i = 0; i < 80 * 60; i++) blue |= b->images[0][i * ch + 2] > 100;
  EXPECT_TRUE(blue);
  tl_free(&b);
  EXPECT_EQ(run_program(vantrel(), {"preview", "scene", dir + "/preview.vtl"}, {}).exit_code, 2);
  EXPECT_EQ(run_program(vantrel(), {"preview", "nothing", "x", "--out", png}, {}).exit_code, 2);
}

} // namespace
