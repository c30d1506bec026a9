// vantrel texture: what the texture loader decodes, as JSON.
#include "dds_fixture.h"
#include "tl_cases.h"
#include "support/test_support.h"
#include "textures/textures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

// json stays null unless the tool exited with 0 and printed an opening brace; output keeps the
// full text for failure messages.
struct ToolRun {
  int code;
  nlohmann::json json;
  std::string output;
};

// Parsing starts at the first brace, so text printed before the object is skipped. Anything but
// whitespace after the object makes parse throw, which fails the test. A missing tool is reported
// but does not stop the run.
ToolRun vantrel(const std::vector<std::string>& args) {
  std::string tool = build_dir() + "/vantrel";
  EXPECT_TRUE(std::filesystem::exists(tool)) << "build the vantrel target first";
  RunResult r = run_program(tool, args, {});
  ToolRun out{r.exit_code, nullptr, r.output};
  size_t brace = r.output.find('{');
  if (r.exit_code == 0 && brace != std::string::npos) out.json = nlohmann::json::parse(r.output.substr(brace));
  return out;
}

} // namespace

TEST(VantrelTexture, TgaAndDds) {
  std::string dir = scratch_dir("vantrel-texture");
  std::vector<uint8_t> px(5 * 3 * 4, 200);
  ASSERT_TRUE(tga_write((dir + "/a.tga").c_str(), 5, 3, 4, px.data(), true, false));
  std::vector<uint8_t> dds = dxt1_dds_8x8();
  write_text(dir + "/m.dds", std::string(dds.begin(), dds.end()));
  // One byte short: the four levels need 32 + 8 + 8 + 8 = 56 bytes, so 55 are left and the file
  // must be refused.
  write_text(dir + "/short.dds", std::string(dds.begin(), dds.end() - 1));

  ToolRun tga = vantrel({"texture", dir + "/a.tga"});
  ASSERT_EQ(tga.code, 0) << tga.output;
  // One level of 5 * 3 * 4 = 60 bytes: the size is that of the decoded pixels, although the file
  // is written with RLE.
  EXPECT_EQ(tga.json, nlohmann::json::parse(R"({"kind":1,"format":1,"width":5,"height":3,"depth":32,"levels":1,
                                               "sizes":[60]})"));
  ToolRun c = vantrel({"texture", dir + "/m.dds"});
  ASSERT_EQ(c.code, 0) << c.output;
  EXPECT_EQ(c.json, nlohmann::json::parse(R"({"kind":5,"format":33776,"width":8,"height":8,"depth":4,"levels":4,
                                             "sizes":[32,8,8,8]})"));
  ToolRun rgba = vantrel({"texture", "--no-dxt", dir + "/m.dds"});
  ASSERT_EQ(rgba.code, 0) << rgba.output;
  EXPECT_EQ(rgba.json["kind"], 1);
  // Decoded to RGBA, the levels take 4 bytes a pixel: 8 * 8 * 4 = 256, then 64, 16 and 4.
  EXPECT_EQ(rgba.json["sizes"], nlohmann::json::parse("[256,64,16,4]"));

  ToolRun refused = vantrel({"texture", dir + "/short.dds"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.output.find("DDS: header needs 56 bytes of image data for 4 levels, file holds 55"),
            std::string::npos)
      << refused.output;
  // A call without a file exits with 2, apart from the 1 for a picture that was refused.
  EXPECT_EQ(vantrel({"texture"}).code, 2);
}

// --png: the top level as a picture, top row first, whatever the loader kept
// (DXT blocks stay compressed for a driver that takes them and are decoded
// for the picture all the same).
TEST(VantrelTexture, PngShowsTheTopLevel) {
  const std::string dir = scratch_dir("vantrel-texture-png");
  const std::string fixtures = std::string(SOLSTARA_SOURCE_DIR) + "/tests/textures/fixtures/";
  ToolRun mapped = vantrel({"texture", "--png", dir + "/map.png", fixtures + "tga-map32-rle.tga"});
  ASSERT_EQ(mapped.code, 0) << mapped.output;
  EXPECT_EQ(mapped.json["png"], dir + "/map.png");
  TestPicture pic;
  ASSERT_TRUE(load_picture(dir + "/map.png", pic, 4));
  EXPECT_EQ(pic.w, 6);
  EXPECT_EQ(pic.h, 4);
  // The fixture holds the expected raw RGBA bytes, 6 * 4 * 4 = 96 of them, so this checks the
  // colour map, the alpha and the row order at once.
  EXPECT_EQ(pic.px, fixture("tga-map32-rle.tga.rgba"));

  std::vector<uint8_t> dds = dxt1_dds_8x8();
  write_text(dir + "/m.dds", std::string(dds.begin(), dds.end()));
  // The same file both ways: the kinds below prove that one run kept the blocks and the other
  // decoded them, so equal pictures mean something.
  ToolRun kept = vantrel({"texture", "--png", dir + "/kept.png", dir + "/m.dds"});
  ToolRun decoded = vantrel({"texture", "--no-dxt", "--png", dir + "/decoded.png", dir + "/m.dds"});
  ASSERT_EQ(kept.code, 0) << kept.output;
  ASSERT_EQ(decoded.code, 0) << decoded.output;
  EXPECT_EQ(kept.json["kind"], 5);
  EXPECT_EQ(decoded.json["kind"], 1);
  TestPicture a, b;
  ASSERT_TRUE(load_picture(dir + "/kept.png", a, 4));
  ASSERT_TRUE(load_picture(dir + "/decoded.png", b, 4));
  EXPECT_EQ(a.w, 8);
  // Exact equality, with no allowance for rounding as in a comparison with GL's own decompression.
  EXPECT_EQ(a.px, b.px);
  // Block 0 is red over blue; its first row runs through indices 0, 1, 2, 3.
  EXPECT_EQ(std::vector<int>(a.at(0, 0), a.at(0, 0) + 4), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(std::vector<int>(a.at(1, 0), a.at(1, 0) + 4), (std::vector<int>{0, 0, 255, 255}));

  EXPECT_EQ(vantrel({"texture", "--png"}).code, 2);
  // The folder does not exist, so the DDS is good and only writing the picture can fail. That
  // exits with 2, like a wrong call, and the message names the path.
  ToolRun unwritable = vantrel({"texture", "--png", dir + "/no/such/folder/x.png", dir + "/m.dds"});
  EXPECT_EQ(unwritable.code, 2);
  EXPECT_NE(unwritable.output.find("cannot write " + dir + "/no/such/folder/x.png"), std::string::npos)
      << unwritable.output;
}
