// Every vantrel command on files and paths whose names hold bytes that are
// not UTF-8: valid JSON with those bytes as U+FFFD, never an abort.
#include "scene_test_util.h"

#include "interface/interface.h"
#include "textures/textures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Each of the three bad bytes becomes one U+FFFD while the n and the bracket survive, so five
// bytes are shown as five characters.
const std::string kBad = "n\xff\xc3(\x80";                    // a lone 0xff, a cut sequence, a stray continuation
const std::string kShown = "n\uFFFD\uFFFD(\uFFFD";            // what vantrel prints for it
const std::string kValid = "\xc3\xa9t\xc3\xa9";               // UTF-8 stays as it is

std::string vantrel() { return build_dir() + "/vantrel"; }

// The JSON vantrel printed: from the first line that is "{" or "[" on (what
// the loaders say on stderr comes first).
nlohmann::json printed(const std::string& output) {
  size_t at = std::string::npos;
  for (size_t pos = 0; pos < output.size();) {
    size_t end = output.find('\n', pos);
    std::string line = output.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // The whole line must match, so a brace inside a log message does not count as the start.
    if (line == "{" || line == "[") {
      at = pos;
      break;
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // nullptr turns into a JSON null, which the test checks for before it looks up any value.
  if (at == std::string::npos) return nullptr;
  return nlohmann::json::parse(output.substr(at)); // throws on bytes that are not UTF-8
}

// Puts bad bytes in the scene, texture and object names and valid UTF-8 in the material name, so
// one file shows both treatments.
void write_scene(const std::string& path) {
  VTL_SCENE s;
  vtl_newscene(s, "scene" + kBad);
  VTL_MATERIAL* m = vtl_newmaterials(s, 1);
  vtl_setstr(m[0].name, kValid);
  vtl_setstr(m[0].texturename, "tex" + kBad + ".tga");
  vtl_newobjects(s, 1);
  vtl_setstr(s.objects[0].name, "obj" + kBad);
  std::vector<VTL_VECTOR> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<VTL_FACE> f = {{0, 1, 2}};
  vtl_setmesh(s, 0, v, f);
  // The preview needs both tracks: without a target key the scene counts as not renderable.
  std::vector<VTL_KEYVECTOR> eye = {{0, 0, 0, -5}}, target = {{0, 0, 0, 0}};
  vtl_setcamera(s, eye, target);
  ASSERT_TRUE(vtl_writescene(s, path.c_str()));
  vtl_freescene(s);
}

// The set only points at arrays in this stack frame, so it must be written before the function
// returns, and there is nothing to free.
void write_layers(const std::string& path) {
  ife_keys keys[1] = {{0, 512, 384, 0, 0, 10, 10, 255, 255, 255, 255}};
  ife_layer layers[1] = {{"", "", "", 0, 1, 0, keys}};
  std::snprintf(layers[0].image, sizeof layers[0].image, "pic%s.tga", kBad.c_str());
  std::snprintf(layers[0].aux1, sizeof layers[0].aux1, "%s", kValid.c_str());
  ife_interface set{1, 0, layers};
  ASSERT_TRUE(ife_write(path.c_str(), set));
}

// One command to test: make prepares the input, the tool runs with the arguments it returns, and
// expect gets the parsed output.
struct Case {
  const char* kind;
  // Makes the files in dir and returns vantrel's arguments.
  std::function<std::vector<std::string>(const std::string& dir)> make;
  // 1 for check, whose data is given a problem on purpose; the other commands must succeed.
  int exit_code;
  // Where the name is in the JSON, and what it must read.
  std::function<void(const nlohmann::json& j, const std::string& dir)> expect;
};

const Case kCases[] = {
    {"scene",
     [](const std::string& dir) {
       write_scene(dir + "/s" + kBad + ".vtl");
       return std::vector<std::string>{"scene", dir + "/s" + kBad + ".vtl"};
     },
     0,
     [](const nlohmann::json& j, const std::string&) {
       EXPECT_EQ(j["name"], "scene" + kShown);
       EXPECT_EQ(j["objects"][0]["name"], "obj" + kShown);
       EXPECT_EQ(j["materials"][0]["name"], kValid);
       EXPECT_EQ(j["materials"][0]["texturename"], "tex" + kShown + ".tga");
     }},
    {"preview",
     [](const std::string& dir) {
       write_scene(dir + "/s.vtl");
       // Here the bad bytes are in the output path, which the tool must use as given for the file
       // but print with replacements.
       return std::vector<std::string>{"preview", "scene", dir + "/s.vtl", "--size", "16x12", "--out",
                                       dir + "/out" + kBad + ".png"};
     },
     0,
     [](const nlohmann::json& j, const std::string& dir) {
       EXPECT_EQ(j["scene"], "scene" + kShown);
       EXPECT_EQ(j["out"], dir + "/out" + kShown + ".png");
       EXPECT_TRUE(fs::exists(dir + "/out" + kBad + ".png")) << "the file keeps its own name";
     }},
    {"layers",
     [](const std::string& dir) {
       write_layers(dir + "/l" + kBad + ".ife");
       return std::vector<std::string>{"layers", dir + "/l" + kBad + ".ife"};
     },
     0,
     [](const nlohmann::json& j, const std::string&) {
       EXPECT_EQ(j["layers"][0]["image"], "pic" + kShown + ".tga");
       EXPECT_EQ(j["layers"][0]["aux1"], kValid);
     }},
    {"timeline",
     [](const std::string& dir) {
       // No names in its JSON: a file with such bytes in a comment and a
       // label still prints its entry.
       write_text(dir + "/t" + kBad + ".cfg", "# " + kBad +
                                                  "\nb\xff\x80" "0          0  1       0       80       0       0       "
                                                  "0       0       0\n");
       // The literal above is split after \x80 because a hex escape takes in every hex digit that
       // follows, so the 0 of the label would otherwise become part of it.
       return std::vector<std::string>{"timeline", dir + "/t" + kBad + ".cfg"};
     },
     0,
     [](const nlohmann::json& j, const std::string&) {
       ASSERT_EQ(j.size(), 1u) << j.dump(2);
       // The label is the b, the two bytes and a 0; the fields after it begin 0, 1, 0, 80, which
       // gives part 1 and param1 80.
       EXPECT_EQ(j[0]["part"], 1);
       EXPECT_EQ(j[0]["param1"], 80);
     }},
    {"texture",
     [](const std::string& dir) {
       std::vector<uint8_t> px(4 * 4 * 3, 200);
       tga_write((dir + "/p" + kBad + ".tga").c_str(), 4, 4, 3, px.data(), false, false);
       return std::vector<std::string>{"texture", "--png", dir + "/o" + kBad + ".png", dir + "/p" + kBad + ".tga"};
     },
     0,
     [](const nlohmann::json& j, const std::string& dir) {
       EXPECT_EQ(j["png"], dir + "/o" + kShown + ".png");
       EXPECT_EQ(j["width"], 4);
     }},
    {"check",
     [](const std::string& dir) {
       // The demo's data with a layer set whose picture has such a name.
       std::string data = dir + "/data" + kBad;
       // Hard links spare a full copy of the data; if linking fails, as it does across file
       // systems, the files are copied instead.
       std::error_code ec;
       fs::copy(build_dir() + "/data", data, fs::copy_options::create_hard_links | fs::copy_options::recursive, ec);
       if (ec) fs::copy(build_dir() + "/data", data, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
       // The file may be a hard link that shares its contents with the one in the build folder.
       // Removing it first makes the write below create a new file and leaves the build's own data
       // unchanged.
       fs::remove(data + "/white.ife");
       write_layers(data + "/white.ife");
       return std::vector<std::string>{"check", data};
     },
     1,
     [](const nlohmann::json& j, const std::string& dir) {
       EXPECT_EQ(j["folder"], dir + "/data" + kShown);
       bool named = false;
       for (const auto& p : j["problems"])
         named = named || p["problem"].get<std::string>().find("pic" + kShown + ".tga") != std::string::npos;
       EXPECT_TRUE(named) << j.dump(2);
     }},
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.kind; }

class VantrelNames : public ::testing::TestWithParam<Case> {};

TEST_P(VantrelNames, PrintsValidJson) {
  if (!fs::exists(vantrel())) GTEST_SKIP() << "vantrel is not built";
  const Case& c = GetParam();
  std::string dir = scratch_dir(std::string("vantrel-names-") + c.kind);
  std::vector<std::string> args = c.make(dir);
  // An ASSERT in write_scene or write_layers leaves only that helper, not this test, so without
  // this check the tool would run on files that were not fully made.
  if (HasFatalFailure()) return;
  RunResult r = run_program(vantrel(), args, {});
  ASSERT_EQ(r.exit_code, c.exit_code) << r.output;
  nlohmann::json j;
  try {
    // Parsing throws on invalid JSON or UTF-8; catching it here lets the failure message show what
    // the tool printed.
    j = printed(r.output);
  } catch (const std::exception& e) {
    FAIL() << "not JSON: " << e.what() << "\n" << r.output;
  }
  ASSERT_FALSE(j.is_null()) << r.output;
  c.expect(j, dir);
}

// The kind becomes part of the test name as well as the scratch folder's, so each must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EachCommand, VantrelNames, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.kind); });

} // namespace
