// The texture loader's decoders: TGA and DDS read by our own code, without GL.
#include "TL/tl_decode.h"
#include "textures/textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Decoded {
  txBitmap* b = nullptr;
  std::string error;
  ~Decoded() { tl_free(&b); }
};

// Decodes from a heap block of exactly the given size, so that a read past
// the end is a real over-read (and caught under AddressSanitizer).
void decode(const std::vector<uint8_t>& bytes, Decoded& d) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  d.b = tl_decode(exact.get(), bytes.size(), "test", d.error);
}

class Options : public ::testing::Test {
protected:
  void SetUp() override { tl_reset_options(); }
  void TearDown() override { tl_reset_options(); }
};

// A 5 x 3 picture (odd row length on purpose), top row first, RGBA, with a
// run of equal pixels in the middle row so that RLE has something to do.
std::vector<uint8_t> picture(int channels) {
  std::vector<uint8_t> p;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) {
      bool run = y == 1 && x >= 1;
      uint8_t px[4] = {static_cast<uint8_t>(run ? 200 : 10 + 40 * x), static_cast<uint8_t>(run ? 100 : 20 + 70 * y),
                       static_cast<uint8_t>(run ? 50 : x * y * 9), static_cast<uint8_t>(run ? 77 : 255 - 30 * x - y)};
      p.insert(p.end(), px, px + channels);
    }
  return p;
}

std::vector<uint8_t> rows_reversed(const std::vector<uint8_t>& p, int w, int h, int channels) {
  std::vector<uint8_t> out(p.size());
  size_t row = static_cast<size_t>(w) * channels;
  for (int y = 0; y < h; y++) std::memcpy(&out[y * row], &p[(h - 1 - y) * row], row);
  return out;
}

} // namespace

TEST_F(Options, TgaAllVariantsDecodeToTheSamePixels) {
  for (int channels : {3, 4})
    for (bool rle : {false, true})
      for (bool top : {false, true}) {
        SCOPED_TRACE(testing::Message() << channels << " channels, rle " << rle << ", origin_top " << top);
        std::vector<uint8_t> pic = picture(channels);
        std::vector<uint8_t> file = tga_encode(5, 3, channels, pic.data(), rle, top);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file[2], rle ? 10 : 2);
        EXPECT_EQ((file[17] & 0x20) != 0, top);

        tl_set_option(TX_OPT_FLIP, 1);
        Decoded d;
        decode(file, d);
        ASSERT_NE(d.b, nullptr) << d.error;
        EXPECT_EQ(d.b->kind, TX_KIND_RGB);
        EXPECT_EQ(d.b->format, channels == 4 ? 1 : 0);
        EXPECT_EQ(d.b->depth, channels * 8);
        EXPECT_EQ(d.b->width, 5);
        EXPECT_EQ(d.b->height, 3);
        EXPECT_EQ(d.b->levels, 1);
        ASSERT_EQ(d.b->sizes[0], 5 * 3 * channels);
        EXPECT_EQ(std::vector<uint8_t>(d.b->images[0], d.b->images[0] + d.b->sizes[0]), pic);

        tl_set_option(TX_OPT_FLIP, 0); // bottom row first
        Decoded f;
        decode(file, f);
        ASSERT_NE(f.b, nullptr) << f.error;
        EXPECT_EQ(std::vector<uint8_t>(f.b->images[0], f.b->images[0] + f.b->sizes[0]),
                  rows_reversed(pic, 5, 3, channels));
      }
}

TEST_F(Options, RleFileIsSmallerForRuns) {
  std::vector<uint8_t> flat(64 * 4 * 3, 128);
  EXPECT_LT(tga_encode(64, 4, 3, flat.data(), true, false).size(), 100u);
  EXPECT_EQ(tga_encode(64, 4, 3, flat.data(), false, false).size(), 18u + 64 * 4 * 3);
}

TEST_F(Options, HandMadeTgaFromAnotherWriter) {
  // 2 x 2, 24 bit, bottom-left origin, with an 3-byte id field and a
  // right-to-left flag: file rows are bottom row first, pixels right to left.
  std::vector<uint8_t> f = {3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x10, 'a', 'b', 'c'};
  // bottom row, right to left: bottom-right blue, bottom-left white (BGR)
  const uint8_t rows[] = {255, 0, 0, 255, 255, 255, /* top row: top-right green, top-left red */ 0, 255, 0, 0, 0, 255};
  f.insert(f.end(), rows, rows + sizeof rows);
  Decoded d;
  decode(f, d);
  ASSERT_NE(d.b, nullptr) << d.error;
  const uint8_t want[] = {255, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0, 255}; // TL TR BL BR in RGB
  EXPECT_EQ(std::vector<uint8_t>(d.b->images[0], d.b->images[0] + 12), std::vector<uint8_t>(want, want + 12));
}

TEST_F(Options, BmpThroughStbHasTheSameRowOrder) {
  // 1 x 2 BMP, 24 bit, stored bottom row first: bottom blue, top red.
  std::vector<uint8_t> f = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                            1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            255, 0, 0, 0, /* row padding to 4 */ 0, 0, 255, 0};
  Decoded d;
  decode(f, d);
  ASSERT_NE(d.b, nullptr) << d.error;
  const uint8_t want[] = {255, 0, 0, 0, 0, 255}; // top row first
  EXPECT_EQ(std::vector<uint8_t>(d.b->images[0], d.b->images[0] + 6), std::vector<uint8_t>(want, want + 6));
}

TEST_F(Options, TgaWithLyingOrTruncatedHeaderIsRefused) {
  std::vector<uint8_t> pic = picture(4);
  std::vector<uint8_t> raw = tga_encode(5, 3, 4, pic.data(), false, false);
  std::vector<uint8_t> rle = tga_encode(5, 3, 4, pic.data(), true, false);
  auto with = [](std::vector<uint8_t> f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"raw, one byte short", std::vector<uint8_t>(raw.begin(), raw.end() - 1)},
      {"raw, header says 6 wide", with(raw, 12, 6)},
      {"raw, header says 300 high", with(with(raw, 14, 44), 15, 1)},
      {"rle, one byte short", std::vector<uint8_t>(rle.begin(), rle.end() - 1)},
      {"rle, header says 4 high", with(rle, 14, 4)},
      {"rle, first packet claims 128 pixels", with(rle, 18, 0xFF)},
      {"16 bits per pixel", with(raw, 16, 16)},
      {"colour-mapped type", with(raw, 2, 1)},
      {"24 bit with 8 alpha bits", with(with(raw, 16, 24), 17, 8)},
      {"zero width", with(with(raw, 12, 0), 13, 0)},
      {"id field past the end", with(std::vector<uint8_t>(raw.begin(), raw.begin() + 18), 0, 40)},
      {"shorter than a header", std::vector<uint8_t>(raw.begin(), raw.begin() + 10)},
      {"empty", {}},
  };
  for (auto& c : cases) {
    Decoded d;
    decode(c.file, d);
    EXPECT_EQ(d.b, nullptr) << c.what;
    EXPECT_FALSE(d.error.empty()) << c.what;
  }
}

TEST_F(Options, EveryTruncationIsRefused) {
  std::vector<uint8_t> pic = picture(3);
  for (bool rle : {false, true}) {
    std::vector<uint8_t> file = tga_encode(5, 3, 3, pic.data(), rle, true);
    for (size_t n = 0; n < file.size(); n++) {
      Decoded d;
      decode(std::vector<uint8_t>(file.begin(), file.begin() + n), d);
      EXPECT_EQ(d.b, nullptr) << "rle " << rle << ", " << n << " of " << file.size() << " bytes";
    }
  }
}

// ---------------------------------------------------------------------------
// DDS, written by hand

namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

std::vector<uint8_t> dds_header(uint32_t w, uint32_t h, uint32_t mips, const char* cc, uint32_t pfflags = 4) {
  std::vector<uint8_t> v = {'D', 'D', 'S', ' '};
  put32(v, 124);
  put32(v, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (mips ? 0x20000 : 0));
  put32(v, h);
  put32(v, w);
  put32(v, 0); // linear size
  put32(v, 0); // depth
  put32(v, mips);
  for (int i = 0; i < 11; i++) put32(v, 0);
  put32(v, 32);
  put32(v, pfflags);
  put32(v, static_cast<uint32_t>(cc[0]) | cc[1] << 8 | cc[2] << 16 | static_cast<uint32_t>(cc[3]) << 24);
  for (int i = 0; i < 5; i++) put32(v, 0);
  put32(v, 0x1000 | 0x400000 | 0x8); // caps: texture, mipmap, complex
  for (int i = 0; i < 4; i++) put32(v, 0);
  return v;
}

// A DXT1 block: colour 0 pure red, colour 1 pure blue, with the index rows.
std::vector<uint8_t> dxt1_block(uint16_t c0, uint16_t c1, uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3) {
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8), r0, r1, r2, r3};
}

const uint16_t RED = 0xF800, BLUE = 0x001F;

// 8 x 4 DXT1 with three levels (8x4, 4x2, 2x1): level 0 is two blocks.
// Block A: row 0 indices 0,1,2,3; other rows index 0. Block B: all index 1.
std::vector<uint8_t> dxt1_dds(uint32_t mips = 3) {
  std::vector<uint8_t> f = dds_header(8, 4, mips, "DXT1");
  auto a = dxt1_block(RED, BLUE, 0xE4, 0, 0, 0);
  auto b = dxt1_block(RED, BLUE, 0x55, 0x55, 0x55, 0x55);
  f.insert(f.end(), a.begin(), a.end());
  f.insert(f.end(), b.begin(), b.end());
  for (uint32_t l = 1; l < mips; l++) f.insert(f.end(), b.begin(), b.end());
  return f;
}

const uint8_t* px(const txBitmap* b, int level, int x, int y) {
  int w = b->width >> level;
  return b->images[level] + (static_cast<size_t>(y) * (w ? w : 1) + x) * 4;
}

} // namespace

TEST_F(Options, DdsKeepsCompressedLevelsWhenGlTakesTheFormat) {
  tl_set_option(TX_OPT_DXT1, 1);
  Decoded d;
  decode(dxt1_dds(), d);
  ASSERT_NE(d.b, nullptr) << d.error;
  EXPECT_EQ(d.b->kind, TX_KIND_COMPRESSED);
  EXPECT_EQ(d.b->format, TX_GL_DXT1_RGB);
  EXPECT_EQ(d.b->width, 8);
  EXPECT_EQ(d.b->height, 4);
  ASSERT_EQ(d.b->levels, 3);
  EXPECT_EQ(d.b->sizes[0], 16);
  EXPECT_EQ(d.b->sizes[1], 8);
  EXPECT_EQ(d.b->sizes[2], 8);
  auto file = dxt1_dds();
  EXPECT_EQ(std::memcmp(d.b->images[0], file.data() + 128, 16), 0);
}

TEST_F(Options, DdsDecodesToRgbaWhenGlDoesNotTakeTheFormat) {
  tl_set_option(TX_OPT_DXT1, 0);
  Decoded d;
  decode(dxt1_dds(), d);
  ASSERT_NE(d.b, nullptr) << d.error;
  EXPECT_EQ(d.b->kind, TX_KIND_RGB);
  EXPECT_EQ(d.b->format, 1);
  EXPECT_EQ(d.b->depth, 32);
  ASSERT_EQ(d.b->levels, 3);
  EXPECT_EQ(d.b->sizes[0], 8 * 4 * 4);
  EXPECT_EQ(d.b->sizes[1], 4 * 2 * 4);
  EXPECT_EQ(d.b->sizes[2], 2 * 1 * 4);
  struct {
    int x, y;
    uint8_t r, g, b;
  } want[] = {{0, 0, 255, 0, 0}, {1, 0, 0, 0, 255}, {2, 0, 170, 0, 85}, {3, 0, 85, 0, 170},
              {0, 3, 255, 0, 0}, {4, 0, 0, 0, 255}, {7, 3, 0, 0, 255}};
  for (auto& w : want) {
    const uint8_t* p = px(d.b, 0, w.x, w.y);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{w.r, w.g, w.b, 255})) << w.x << "," << w.y;
  }
  EXPECT_EQ(px(d.b, 2, 1, 0)[2], 255); // last level: the blue block cut to 2x1

  tl_set_option(TX_OPT_FLIP, 0); // bottom row first: the index row moves to the bottom
  Decoded f;
  decode(dxt1_dds(), f);
  ASSERT_NE(f.b, nullptr) << f.error;
  EXPECT_EQ(f.b->kind, TX_KIND_RGB);
  EXPECT_EQ(std::vector<int>(px(f.b, 0, 1, 3), px(f.b, 0, 1, 3) + 3), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(std::vector<int>(px(f.b, 0, 1, 0), px(f.b, 0, 1, 0) + 3), (std::vector<int>{255, 0, 0}));
}

TEST(DxtBlocks, ThreeColourModeAndAlpha) {
  uint8_t out[64];
  // colour 0 <= colour 1: index 2 is the midpoint, index 3 black (transparent with DXT1 alpha)
  auto b = dxt1_block(BLUE, RED, 0xE4, 0, 0, 0);
  tl_decode_dxt_block(TX_GL_DXT1_RGBA, b.data(), out);
  EXPECT_EQ(std::vector<int>(out + 8, out + 16), (std::vector<int>{127, 0, 127, 255, 0, 0, 0, 0}));
  tl_decode_dxt_block(TX_GL_DXT1_RGB, b.data(), out);
  EXPECT_EQ(out[15], 255);

  // DXT3: explicit 4-bit alpha, pixel i from nibble i; colours always four-colour
  std::vector<uint8_t> d3 = {0x10, 0x32, 0, 0, 0, 0, 0, 0xF0};
  auto c = dxt1_block(BLUE, RED, 0xE4, 0, 0, 0);
  d3.insert(d3.end(), c.begin(), c.end());
  tl_decode_dxt_block(TX_GL_DXT3, d3.data(), out);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[7], 17);
  EXPECT_EQ(out[11], 34);
  EXPECT_EQ(out[63], 255);
  EXPECT_EQ(std::vector<int>(out + 12, out + 15), (std::vector<int>{170, 0, 85})); // index 3: 1/3 blue

  // DXT5: alpha 0 = 200, alpha 1 = 100 (eight-value mode); indices 0, 1, 2, 7 in pixels 0..3
  std::vector<uint8_t> d5 = {200, 100, static_cast<uint8_t>(0 | 1 << 3 | 2 << 6), static_cast<uint8_t>(7 << 1), 0,
                             0, 0, 0};
  d5.insert(d5.end(), c.begin(), c.end());
  tl_decode_dxt_block(TX_GL_DXT5, d5.data(), out);
  EXPECT_EQ(out[3], 200);
  EXPECT_EQ(out[7], 100);
  EXPECT_EQ(out[11], (6 * 200 + 100) / 7);
  EXPECT_EQ(out[15], (200 + 6 * 100) / 7);
  // six-value mode: index 6 is 0, index 7 is 255
  d5[0] = 50;
  d5[1] = 150;
  d5[2] = static_cast<uint8_t>(6 | 7 << 3);
  d5[3] = 0;
  tl_decode_dxt_block(TX_GL_DXT5, d5.data(), out);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[7], 255);
}

TEST_F(Options, DdsWithLyingHeaderIsRefused) {
  auto good = dxt1_dds();
  auto with32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4 && at + i < f.size(); i++) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"last level one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header says 16 high", with32(good, 12, 16)},
      {"five levels stored for three", with32(good, 28, 5)},
      {"more levels than an 8x4 image has", with32(dxt1_dds(4), 28, 5)},
      {"header size wrong", with32(good, 4, 100)},
      {"unknown compression", dds_header(4, 4, 1, "ATI2")},
      {"uncompressed pixel format", dds_header(4, 4, 1, "DXT1", 0x40)},
      {"zero width", with32(good, 16, 0)},
      {"huge width", with32(good, 16, 1u << 30)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
  };
  for (int dxt : {0, 1}) {
    tl_set_option(TX_OPT_DXT1, dxt);
    for (auto& c : cases) {
      Decoded d;
      decode(c.file, d);
      EXPECT_EQ(d.b, nullptr) << c.what;
      EXPECT_FALSE(d.error.empty()) << c.what;
    }
  }
}

TEST_F(Options, UnknownBytesAreRefused) {
  Decoded d;
  decode({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, d);
  EXPECT_EQ(d.b, nullptr);
  EXPECT_FALSE(d.error.empty());
}
