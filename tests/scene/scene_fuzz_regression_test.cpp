// Inputs the scene fuzzer found: a packed chunk whose size field asked for a
// large block before its payload was looked at.
#include "platform/platform.h"
#include "scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(SceneFuzzRegression, PackedSizeBeyondWhatItsPayloadCanExpandToIsRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expect;
  } cases[] = {
      // Chunk 58, size 393504, packed size 1: no marker.
      {"before-inflate",
       {0x46, 0x21, 0x0a, 0x3a, 0x02, 0x00, 0x00, 0x00, 0x20, 0x01, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x00},
       "without the VTZ1 marker"},
      // Chunk 57, size 10000020, a 5-byte packed payload "VTZ1\0".
      {"10mb",
       {0x46, 0x21, 0x0b, 0x39, 0x21, 0xa1, 0x07, 0x00, 0x94, 0x96, 0x98, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x56, 0x54, 0x5a, 0x31, 0x00},
       "cannot expand to 10000020 bytes"},
  };
  for (auto& c : cases) {
    std::string log_path = scratch_dir(std::string("scene-fuzz-") + c.name) + "/log.txt";
    sys_log_to(log_path);
    VTL_SCENE scene{};
    VTL_LOADREPORT report;
    vtl_loadscenememory(scene, c.bytes.data(), c.bytes.size(), c.name, &report);
    size_t live = SYS_MemTotal();
    vtl_freescene(scene);
    sys_log_to("");
    std::string log = read_text(log_path);
    EXPECT_NE(log.find(c.expect), std::string::npos) << c.name << "\n" << log;
    EXPECT_GE(report.refused, 1) << c.name;
    EXPECT_LT(live, 8u << 20) << c.name; // no block near the announced size is left behind
  }
}
