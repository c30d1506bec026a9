// The base library and the registry.
#include "platform/platform.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Runs fn with the log pointed at a fresh scratch file and returns what was written. The log is
// pointed away again before the file is read. A plain function pointer means only lambdas that
// capture nothing can be passed.
std::string capture_log(void (*fn)()) {
  std::string path = scratch_dir("platform-log") + "/log.txt";
  sys_log_to(path);
  fn();
  sys_log_to("");
  return read_text(path);
}
} // namespace

TEST(Memory, BlocksAreListedByLabelUntilFreed) {
  // Totals are compared with this baseline, so blocks still held elsewhere in the process do not
  // matter; the three blocks add 100 + 50 + 7 = 157.
  size_t before = SYS_MemTotal();
  void* a = SYS_MemGet(100, "scene: objects");
  void* b = SYS_MemGet(50, "scene: objects");
  void* c = SYS_MemGet(7, "timeline");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(SYS_MemTotal(), before + 157);
  bool found = false;
  // Blocks that share a label are summed into one entry, 100 + 50 = 150. Without found, a missing
  // label would pass unnoticed, as the size check would never run.
  for (auto& e : SYS_MemByLabel())
    if (e.label == "scene: objects") {
      EXPECT_EQ(e.size, 150u);
      found = true;
    }
  EXPECT_TRUE(found);
  SYS_MemFree(&a);
  EXPECT_EQ(a, nullptr);
  SYS_MemFree(&b);
  SYS_MemFree(&c);
  SYS_MemFree(&c); // a freed variable is null: a second free is harmless
  EXPECT_EQ(SYS_MemTotal(), before);
}

TEST(Memory, BlocksStartZeroed) {
  auto* p = static_cast<uint8_t*>(SYS_MemGet(64, "zeroed"));
  for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], 0);
  SYS_MemFree(&p);
}

TEST(Log, LinesWithAndWithoutLineFeed) {
  std::string log = capture_log([] {
    // Passing false leaves the line open, so three calls build one line and the last one ends it.
    sys_log("[gl] - X : ", false);
    sys_log("not ", false);
    sys_log("available");
    sys_log(std::string(300, 'a')); // longer than the buffer so far
  });
  EXPECT_EQ(log, "[gl] - X : not available\n" + std::string(300, 'a') + "\n");
}

TEST(Paths, SeparatorsAreTurnedOnlyWhenOpening) {
  EXPECT_EQ(sys_file_path("data\\upper.tga"), "data/upper.tga");
  EXPECT_EQ(sys_file_path("data/part1.vtl"), "data/part1.vtl");
}

TEST(Random, SameSequenceAfterReset) {
  sys_random_reset();
  int32_t a[20];
  // Drawn in full before the second reset, so that the replay has something to be compared with.
  for (auto& v : a) v = sys_random(1000);
  sys_random_reset();
  for (int i = 0; i < 20; i++) {
    int32_t v = sys_random(1000);
    EXPECT_EQ(v, a[i]);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1000);
  }
}

TEST(Extensions, CompressionNeedsTheS3tcName) {
  // The first case reports the ARB name as available yet leaves compression false, since the s3tc
  // name is missing. In the second, the count of 4 covers the whole format list, though only two
  // mode names come out of it.
  struct Case {
    const char* exts;
    std::vector<int32_t> formats;
    std::string expect;
    bool compression, dxt1, dxt3, dxt5;
  } cases[] = {
      {"GL_ARB_texture_compression", {}, "[gl] DXTC : not available.\n", false, false, false, false},
      {"GL_ARB_texture_compression GL_EXT_texture_compression_s3tc",
       {0x83F0, 0x1234, 0x83F3, 0x83F1},
       "[gl]   - supported DXTC modes (4): DXT1 DXT5\n",
       true, true, false, true},
  };
  for (auto& c : cases) {
    GLExtFlags flags;
    std::string log;
    {
      std::string path = scratch_dir("ext-log") + "/log.txt";
      sys_log_to(path);
      gl_check_extensions(c.exts, c.formats, flags);
      sys_log_to("");
      log = read_text(path);
    }
    EXPECT_NE(log.find(c.expect), std::string::npos) << log;
    EXPECT_NE(log.find("[gl] - GL_ARB_texture_compression : available\n"), std::string::npos);
    EXPECT_NE(log.find("[gl] - GL_ARB_multitexture : not available\n"), std::string::npos);
    EXPECT_EQ(flags.compression, c.compression);
    EXPECT_EQ(flags.dxt1, c.dxt1);
    EXPECT_EQ(flags.dxt3, c.dxt3);
    EXPECT_EQ(flags.dxt5, c.dxt5);
  }
}

TEST(Extensions, NameFoundInsideALongerName) {
  GLExtFlags flags;
  sys_log_to(scratch_dir("ext-sub") + "/log.txt");
  // Names are matched as substrings: GL_ARB_multisample is found at the start of the longer name.
  gl_check_extensions("GL_ARB_multisample_extra", {}, flags);
  sys_log_to("");
  EXPECT_TRUE(flags.multisample);
}

TEST(Registry, SlotsKeepTheirNamesCutTo32) {
  platform_register_bindings();
  // The pointer is kept and read again after the later registration, so it must refer to the live
  // table and not a snapshot.
  const SYS_TExitListEntry* init = sys_init_list();
  EXPECT_FALSE(init[0].used);
  EXPECT_STREQ(init[1].name, "Window manager ...");
  EXPECT_STREQ(init[2].name, "GL unit ...");
  EXPECT_STREQ(init[3].name, "GLU unit ...");
  EXPECT_STREQ(init[4].name, "Texture loader ...");
  EXPECT_STREQ(sys_exit_list()[0].name, "Release base lib ...");
  // Forty characters go in and 32 stay: three runs of ten digits, then 01. Slot 31 keeps clear of
  // the names checked above.
  sys_register_init("0123456789012345678901234567890123456789", 31, nullptr);
  EXPECT_STREQ(init[31].name, "01234567890123456789012345678901");
}

// The larger 4:3 area that fits is centred. 1920x1080 is too wide: 1080 * 4 / 3 = 1440, leaving
// bars of (1920 - 1440) / 2 = 240. 1280x1024 is too tall: 1280 * 3 / 4 = 960, leaving bars of 32.
TEST(Picture, AspectViewportIsFourByThreeWithBars) {
  struct Case {
    int w, h, x, y, vw, vh;
  } cases[] = {
      {1920, 1080, 240, 0, 1440, 1080},
      {1024, 768, 0, 0, 1024, 768},
      {1280, 1024, 0, 32, 1280, 960},
      {1280, 720, 160, 0, 960, 720},
  };
  for (auto& c : cases) {
    int x, y, vw, vh;
    gl_aspect_viewport(c.w, c.h, x, y, vw, vh);
    EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(vw, c.vw) << c.w << "x" << c.h;
    EXPECT_EQ(vh, c.vh) << c.w << "x" << c.h;
  }
}

// Halving a frame drawn at twice the size: a line one drawn pixel wide
// covers half a pixel of the result and comes out half as bright, a band of
// two on the grid comes out whole. A scissor left on by the drawing does not
// cut the copy short and is on again afterwards.
TEST(Picture, HalvingAveragesEachTwoByTwo) {
  TestGLContext ctx;
  ASSERT_TRUE(ctx.ok());
  GLOffscreen big, half;
  ASSERT_TRUE(gl_offscreen_create(half, 4, 4));
  // Created last on purpose: nothing binds a framebuffer before the clears below, so they land in
  // the one this call leaves bound.
  ASSERT_TRUE(gl_offscreen_create(big, 8, 8));
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(1, 1, 1, 1);
  // Column 3 shares result column 1 with black column 2, giving about 128; columns 4 and 5 fill
  // result column 2, giving 255.
  glScissor(3, 0, 1, 8);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(4, 0, 2, 8);
  glClear(GL_COLOR_BUFFER_BIT);
  // A copy that obeyed this one-pixel scissor would miss the bright columns.
  glScissor(0, 0, 1, 1);
  gl_offscreen_halve(big, half);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glDisable(GL_SCISSOR_TEST);
  // Drawing must be back on big after the halving, while the read below still has to find the
  // small picture.
  GLint drawing = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
  EXPECT_EQ(static_cast<GLuint>(drawing), big.fbo);
  std::vector<uint8_t> px;
  gl_read_picture(4, 4, px);
  const int want[4] = {0, 128, 255, 0};
  // Alpha is skipped, and the tolerance of 1 allows 127.5 to round either way.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < 3; c++) EXPECT_NEAR(px[(y * 4 + x) * 4 + c], want[x], 1) << x << "," << y;
  gl_offscreen_free(big);
  gl_offscreen_free(half);
}

TEST(Picture, WavHeaderAndSamplesLittleEndian) {
  std::string dir = scratch_dir("wav");
  std::string error;
  // Six samples make three stereo frames, 12 bytes; 258 is 0x0102, so swapped bytes would show.
  const std::vector<int16_t> pcm = {0, 1, -1, 32767, -32768, 258};
  ASSERT_TRUE(sound_write_wav(dir + "/a.wav", pcm, 2, 44100, error)) << error;
  std::string f = read_text(dir + "/a.wav");
  ASSERT_EQ(f.size(), 44u + 12u);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    // Builds the value from the highest byte down; the cast keeps bytes above 127 from being
    // sign-extended.
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(f[at + i]);
    return v;
  };
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 56 - 8 = 48.
  EXPECT_EQ(u32(4), 36u + 12u);
  EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  // Two 16-bit fields are read as one value, the first in the low half.
  EXPECT_EQ(u32(20), 1u | 2u << 16);        // PCM, 2 channels
  EXPECT_EQ(u32(24), 44100u);               // frames per second
  EXPECT_EQ(u32(28), 44100u * 4);           // bytes per second
  EXPECT_EQ(u32(32), 4u | 16u << 16);       // 4 bytes a frame, 16 bits
  EXPECT_EQ(f.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 12u);
  // The explicit length is needed because the bytes include zeros, which would otherwise end the
  // string.
  EXPECT_EQ(f.substr(44), std::string("\x00\x00\x01\x00\xff\xff\xff\x7f\x00\x80\x02\x01", 12));
  EXPECT_FALSE(std::filesystem::exists(dir + "/a.wav.tmp"));
  // A folder that is not there: refused, and nothing is left behind.
  EXPECT_FALSE(sound_write_wav(dir + "/none/b.wav", pcm, 2, 44100, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // Zero channels are refused too, with no temporary file left behind.
  EXPECT_FALSE(sound_write_wav(dir + "/c.wav", pcm, 0, 44100, error));
  EXPECT_FALSE(std::filesystem::exists(dir + "/c.wav.tmp"));
}
