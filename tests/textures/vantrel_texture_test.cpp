// vantrel texture: what the texture loader decodes, as JSON.
#include "dds_fixture.h"
#include "support/test_support.h"
#include "textures/textures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

struct ToolRun {
  int code;
  nlohmann::json json;
  std::string output;
};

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
  write_text(dir + "/short.dds", std::string(dds.begin(), dds.end() - 1));

  ToolRun tga = vantrel({"texture", dir + "/a.tga"});
  ASSERT_EQ(tga.code, 0) << tga.output;
  EXPECT_EQ(tga.json, nlohmann::json::parse(R"({"kind":1,"format":1,"width":5,"height":3,"depth":32,"levels":1,
                                               "sizes":[60]})"));
  ToolRun c = vantrel({"texture", dir + "/m.dds"});
  ASSERT_EQ(c.code, 0) << c.output;
  EXPECT_EQ(c.json, nlohmann::json::parse(R"({"kind":5,"format":33776,"width":8,"height":8,"depth":4,"levels":4,
                                             "sizes":[32,8,8,8]})"));
  ToolRun rgba = vantrel({"texture", "--no-dxt", dir + "/m.dds"});
  ASSERT_EQ(rgba.code, 0) << rgba.output;
  EXPECT_EQ(rgba.json["kind"], 1);
  EXPECT_EQ(rgba.json["sizes"], nlohmann::json::parse("[256,64,16,4]"));

  ToolRun refused = vantrel({"texture", dir + "/short.dds"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.output.find("DDS: header needs 56 bytes of image data for 4 levels, file holds 55"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(vantrel({"texture"}).code, 2);
}
