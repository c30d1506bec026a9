// Golden frames: one small still per part id, compared with the kept picture
// within a tolerance. scripts/update-golden.sh rewrites them after a reviewed
// change of the pictures; the tolerance is never loosened to pass.
#include "runtime/timeline.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {
constexpr int kW = 160, kH = 120;
constexpr int kChannelTolerance = 3;      // of 255
constexpr double kPixelsBeyond = 0.005;   // at most 0.5 % of the pixels

std::string golden_dir() { return std::string(SOLSTARA_SOURCE_DIR) + "/tests/golden"; }

} // namespace

TEST(Golden, OneFramePerPartMatchesItsKeptPicture) {
  std::string data = build_dir() + "/data/timeline.cfg";
  if (!fs::exists(data)) GTEST_SKIP() << "no generated data in " << build_dir();
  std::vector<TTimeLine> entries = timeline_parse(read_text(data));
  ASSERT_FALSE(entries.empty());
  // The first entry of each part id, 2000 units of sync time in (or its middle
  // when shorter): a short replay, particles already flying.
  std::map<int, int32_t> shot_of_part;
  for (size_t i = 0; i < entries.size(); i++) {
    int32_t end = i + 1 < entries.size() ? entries[i + 1].start : entries[i].start + 8000;
    int32_t t = entries[i].start + std::min<int32_t>(2000, (end - entries[i].start) / 2);
    shot_of_part.emplace(entries[i].part, t);
  }
  bool update = std::getenv("SOLSTARA_UPDATE_GOLDEN") != nullptr;
  std::string dir = scratch_dir("golden");
  for (auto& [part, t] : shot_of_part) {
    std::string name = "part" + std::to_string(part) + ".png";
    std::string out = dir + "/" + name;
    RunResult r = run_program(build_dir() + "/solstara",
                              {"--shot", std::to_string(t), "--out", out, "--size", std::to_string(kW) + "x" + std::to_string(kH)}, {});
    ASSERT_EQ(r.exit_code, 0) << name << r.output;
    std::string kept = golden_dir() + "/" + name;
    if (update) {
      fs::create_directories(golden_dir());
      fs::copy_file(out, kept, fs::copy_options::overwrite_existing);
      continue;
    }
    TestPicture a, b;
    ASSERT_TRUE(load_picture(out, a, 4)) << out;
    ASSERT_TRUE(load_picture(kept, b, 4)) << kept << " is missing: review the pictures and run scripts/update-golden.sh";
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    size_t beyond = 0;
    for (size_t p = 0; p < a.px.size(); p += 4)
      for (int c = 0; c < 3; c++)
        if (std::abs(a.px[p + c] - b.px[p + c]) > kChannelTolerance) {
          beyond++;
          break;
        }
    double share = static_cast<double>(beyond) / (a.w * a.h);
    EXPECT_LE(share, kPixelsBeyond) << name << " at sync " << t << ": " << beyond << " pixels differ; see " << out;
  }
}
