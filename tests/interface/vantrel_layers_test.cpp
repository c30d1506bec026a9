// vantrel layers: the loaded layer set as JSON, without GL.
#include "interface/interface.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

// Writes a two-layer set with ife_write, runs the built tool on it as a separate process and
// compares the JSON it prints with the values put in. The failing runs then fix the exit codes: 1
// for a file that is malformed or absent, 2 for a call without a file name.
TEST(VantrelLayers, PrintsTheLoadedSet) {
  std::string tool = build_dir() + "/vantrel";
  ASSERT_TRUE(std::filesystem::exists(tool)) << "build the vantrel target first";
  std::string dir = scratch_dir("vantrel-layers");
  ife_keys keys[2] = {{0, 512, 384, 1, 45, 1024, 768, 255, 128, 0, 255},
                      {1000, 0.1f, -2, 2, 0, 10, 20, 1, 2, 3, 4}};
  // The layer without keys has blend 9, so a mix-up of blend and keyCount shows, which the first
  // layer's 2 and 2 would hide.
  ife_layer layers[2] = {{"white.tga", "a", "b", 0, 2, 2, keys}, {"RT", "", "", 0, 0, 9, nullptr}};
  ife_interface set{2, 77, layers};
  ASSERT_TRUE(ife_write((dir + "/s.ife").c_str(), set));

  RunResult r = run_program(tool, {"layers", dir + "/s.ife"}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("[ife] load: " + dir + "/s.ife"), std::string::npos);
  // A log line comes before the JSON, so parsing starts at the first brace; a scratch path
  // containing one would break this.
  nlohmann::json j = nlohmann::json::parse(r.output.substr(r.output.find('{')));
  nlohmann::json want = nlohmann::json::parse(R"({
    "layerCount": 2, "spare": 77,
    "layers": [
      {"image": "white.tga", "aux1": "a", "aux2": "b", "keyCount": 2, "blend": 2, "keys": [
        {"time": 0, "x": 512, "y": 384, "ease": 1, "angle": 45, "width": 1024, "height": 768,
         "red": 255, "green": 128, "blue": 0, "alpha": 255},
        {"time": 1000, "x": 0.100000001, "y": -2, "ease": 2, "angle": 0, "width": 10, "height": 20,
         "red": 1, "green": 2, "blue": 3, "alpha": 4}]},
      {"image": "RT", "aux1": "", "aux2": "", "keyCount": 0, "blend": 9, "keys": []}]})");
  // Parsed values are compared, so member order and spacing are free, but 0.1f must be printed as
  // 0.100000001.
  EXPECT_EQ(j, want) << j.dump(2);

  write_text(dir + "/bad.ife", "2\n0\n");
  RunResult bad = run_program(tool, {"layers", dir + "/bad.ife"}, {});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.output.find("bad.ife: line 1: layer count 2 needs at least 10 more lines"), std::string::npos)
      << bad.output;
  EXPECT_EQ(run_program(tool, {"layers", dir + "/none.ife"}, {}).exit_code, 1);
  EXPECT_EQ(run_program(tool, {"layers"}, {}).exit_code, 2);
}
