// DDS, read by our own code: DXT blocks and uncompressed layouts, files
// written by hand and by other tools, and files that lie.
#include "tl_cases.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// cc: the compression's four characters; an uncompressed layout has none
// (pass "\0\0\0") and names its bits and red, green, blue, alpha masks.
std::vector<uint8_t> dds_header(uint32_t w, uint32_t h, uint32_t mips, const char* cc, uint32_t pfflags = 4,
                                uint32_t bits = 0, std::array<uint32_t, 4> masks = {}) {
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
  put32(v, bits);
  for (uint32_t m : masks) put32(v, m);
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

TEST_F(TlDecoder, DdsKeepsCompressedLevelsWhenGlTakesTheFormat) {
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

TEST_F(TlDecoder, DdsDecodesToRgbaWhenGlDoesNotTakeTheFormat) {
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

// Uncompressed layouts as ImageMagick (BGRA with mipmaps, 24-bit) and raw
// bytes (RGBA, BGRX) wrote them, against an independent decoder.
TEST_F(TlDecoder, UncompressedDdsMatchesAnIndependentDecoder) {
  expect_fixture_pixels("dds-argb-mips.dds", 32);
  expect_fixture_pixels("dds-abgr.dds", 32);
  expect_fixture_pixels("dds-rgb24.dds", 24);
  expect_fixture_pixels("dds-xrgb.dds", 24); // the unused fourth byte is no alpha

  tl_set_option(TX_OPT_FLIP, 0); // bottom row first
  Decoded f;
  decode(fixture("dds-xrgb.dds"), f);
  ASSERT_NE(f.b, nullptr) << f.error;
  std::vector<uint8_t> want = fixture("dds-xrgb.dds.rgba"), got = rgba(f.b);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 24, want.end() - 24)) << "the top row comes last";
}

// Every stored level is read from its place in the file: each smaller level
// of ImageMagick's chain is a filtered copy of the picture, so its mean
// colour stays close to the picture's, where a level read from the wrong
// offset would not.
TEST_F(TlDecoder, UncompressedDdsKeepsItsMipChain) {
  Decoded d;
  decode(fixture("dds-argb-mips.dds"), d);
  ASSERT_NE(d.b, nullptr) << d.error;
  ASSERT_EQ(d.b->levels, 4);
  auto mean = [&](int level, int c) {
    std::vector<uint8_t> px = rgba(d.b, level);
    double sum = 0;
    for (size_t i = c; i < px.size(); i += 4) sum += px[i];
    return sum / (px.size() / 4);
  };
  for (int l = 0, size = 8; l < 4; l++, size /= 2) {
    SCOPED_TRACE(l);
    EXPECT_EQ(d.b->sizes[l], size * size * 4);
    for (int c = 0; c < 4; c++) EXPECT_NEAR(mean(l, c), mean(0, c), 24) << "channel " << c;
  }
}

// Layouts narrower than a byte a channel widen as GL does (5 bits abcde to
// abcdeabc); luminance fills all three colours.
TEST_F(TlDecoder, UncompressedMasksOfAnyWidth) {
  auto one_pixel = [](uint32_t pfflags, uint32_t bits, std::array<uint32_t, 4> masks, std::vector<uint8_t> pixel) {
    std::vector<uint8_t> f = dds_header(1, 1, 0, "\0\0\0", pfflags, bits, masks);
    f.insert(f.end(), pixel.begin(), pixel.end());
    return f;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint8_t> want;
  } cases[] = {
      {"R5G6B5", one_pixel(0x40, 16, {0xF800, 0x07E0, 0x001F, 0}, {0x10, 0x84}), {132, 130, 132}},
      {"A1R5G5B5, alpha clear", one_pixel(0x41, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0xFF, 0x7F}), {255, 255, 255, 0}},
      {"A4R4G4B4", one_pixel(0x41, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x21, 0x43}), {51, 34, 17, 68}},
      {"L8", one_pixel(0x20000, 8, {0xFF, 0, 0, 0}, {77}), {77, 77, 77}},
      {"A8L8", one_pixel(0x20001, 16, {0x00FF, 0, 0, 0xFF00}, {77, 200}), {77, 77, 77, 200}},
  };
  for (const auto& c : cases) {
    Decoded d;
    decode(c.file, d);
    ASSERT_NE(d.b, nullptr) << c.what << ": " << d.error;
    EXPECT_EQ(std::vector<uint8_t>(d.b->images[0], d.b->images[0] + d.b->sizes[0]), c.want) << c.what;
  }
}

TEST_F(TlDecoder, DdsWithLyingHeaderIsRefused) {
  auto good = dxt1_dds();
  auto with32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4 && at + i < f.size(); i++) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
  };
  const std::vector<uint8_t> bgra = fixture("dds-argb-mips.dds");
  const std::vector<TlCase> cases = {
      {"last level one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1),
       "DDS: header needs 32 bytes of image data for 3 levels, file holds 31"},
      {"header says 16 high", with32(good, 12, 16), "DDS: header needs 88 bytes of image data for 3 levels, file holds 32"},
      {"five levels stored for three", with32(good, 28, 5),
       "DDS: 5 mip levels, a 8x4 image has at most 4"},
      {"more levels than an 8x4 image has", with32(dxt1_dds(4), 28, 5), "DDS: 5 mip levels, a 8x4 image has at most 4"},
      {"header size wrong", with32(good, 4, 100), "DDS: header size 100 / pixel format size 32, expected 124 / 32"},
      {"unknown compression", dds_header(4, 4, 1, "ATI2"),
       "DDS: compression 'ATI2' not supported (DXT1, DXT3, DXT5 or uncompressed)"},
      {"zero width", with32(good, 16, 0), "DDS: size 0x4 out of range"},
      {"huge width", with32(good, 16, 1u << 30), "DDS: size 1073741824x4 out of range"},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 100), "DDS: file shorter than its 128-byte header"},
      {"uncompressed, last level one byte short", std::vector<uint8_t>(bgra.begin(), bgra.end() - 1),
       "DDS: header needs 340 bytes of image data for 4 levels, file holds 339"},
      {"uncompressed, no bits per pixel", dds_header(4, 4, 1, "\0\0\0", 0x40),
       "DDS: 0 bits per pixel not supported (8, 16, 24 or 32)"},
      {"uncompressed, green mask in two runs", dds_header(1, 1, 0, "\0\0\0", 0x40, 32, {0xFF, 0xF0F00, 0xFF0000, 0}),
       "DDS: green mask 0xf0f00 is not one run of bits inside a 32-bit pixel"},
      {"uncompressed, red mask wider than the pixel", dds_header(1, 1, 0, "\0\0\0", 0x40, 16, {0xFF0000, 0xFF00, 0xFF, 0}),
       "DDS: red mask 0xff0000 is not one run of bits inside a 16-bit pixel"},
      {"uncompressed, no blue", dds_header(1, 1, 0, "\0\0\0", 0x40, 24, {0xFF0000, 0xFF00, 0, 0}),
       "DDS: blue mask 0x0 is not one run of bits inside a 24-bit pixel"},
      {"alpha only", dds_header(1, 1, 0, "\0\0\0", 0x2, 8, {0, 0, 0, 0xFF}), "DDS: alpha-only pixel format not supported"},
      {"no layout named", dds_header(1, 1, 0, "\0\0\0", 0x0, 32),
       "DDS: pixel format flags 0x0 name neither compression nor RGB"},
  };
  for (int dxt : {0, 1}) {
    tl_set_option(TX_OPT_DXT1, dxt);
    expect_cases(cases);
  }
}
