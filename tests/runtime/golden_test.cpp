// Golden frames: one small still per part id, compared with the kept picture
// within a tolerance. scripts/update-golden.sh rewrites them after a reviewed
// change of the pictures; the tolerance is never loosened to pass.
#include "runtime/timeline.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(Golden, OneFramePerPartMatchesItsKeptPicture) {
  std::string data = build_dir() + "/data/timeline.cfg";
  if (!fs::exists(data)) GTEST_SKIP() << "no generated data in " << build_dir();
  std::vector<TTimeLine> entries = timeline_parse(read_text(data));
  ASSERT_FALSE(entries.empty());
  bool update = std::getenv("SOLSTARA_UPDATE_GOLDEN") != nullptr;
  std::string dir = scratch_dir("golden");
  for (auto& [part, t] : golden_shot_times(entries)) {
    std::string name = "part" + std::to_string(part) + ".png";
    std::string out = dir + "/" + name;
    RunResult r = run_program(build_dir() + "/solstara", {"--shot", std::to_string(t), "--out", out, "--size", kGoldenSize}, {});
    ASSERT_EQ(r.exit_code, 0) << name << r.output;
    std::string kept = golden_dir() + "/" + name;
    if (update) {
      fs::create_directories(golden_dir());
      fs::copy_file(out, kept, fs::copy_options::overwrite_existing);
      continue;
    }
    EXPECT_EQ(golden_mismatch(out, kept), "") << name << " at sync " << t;
  }
}
