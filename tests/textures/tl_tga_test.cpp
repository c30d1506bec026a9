// TGA, read by our own code: pictures our writer makes, files other tools
// made, and files that lie.
#include "tl_cases.h"
#include "textures/textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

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

TEST_F(TlDecoder, TgaAllVariantsDecodeToTheSamePixels) {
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

TEST_F(TlDecoder, RleFileIsSmallerForRuns) {
  std::vector<uint8_t> flat(64 * 4 * 3, 128);
  EXPECT_LT(tga_encode(64, 4, 3, flat.data(), true, false).size(), 100u);
  EXPECT_EQ(tga_encode(64, 4, 3, flat.data(), false, false).size(), 18u + 64 * 4 * 3);
}

TEST_F(TlDecoder, HandMadeTgaFromAnotherWriter) {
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

// Grey, colour-mapped, 16-bit and a stray alpha count, as ImageMagick,
// ffmpeg and raw bytes written by numpy made them (tests/textures/fixtures).
TEST_F(TlDecoder, TgaKindsOtherToolsWriteMatchAnIndependentDecoder) {
  const struct {
    const char* file;
    int depth;
  } kinds[] = {
      {"tga-grey.tga", 24},      {"tga-grey-rle.tga", 24},  {"tga-map24.tga", 24},    {"tga-map24-rle.tga", 24},
      {"tga-map32-rle.tga", 32}, {"tga-map15.tga", 24},     {"tga-map16.tga", 24},    {"tga-16.tga", 24},
      {"tga-16-rle.tga", 24},    {"tga-16-alpha.tga", 32},  {"tga-24-alpha8.tga", 24},
  };
  for (const auto& k : kinds) expect_fixture_pixels(k.file, k.depth);
}

// Indices below the map's first entry or past its last have no colour: they
// come out opaque black, never whatever memory lay beyond the map.
TEST_F(TlDecoder, IndexOutsideTheColourMapIsOpaqueBlack) {
  // 4 x 1, type 1, top-left origin; a map of two 24-bit entries (red, green)
  // that starts at index 5.
  std::vector<uint8_t> f = {0, 1, 1, 5, 0, 2, 0, 24, 0, 0, 0, 0, 4, 0, 1, 0, 8, 0x20};
  f.insert(f.end(), {0, 0, 255, 0, 255, 0}); // the map, B G R
  f.insert(f.end(), {5, 4, 6, 7});           // red, below the map, green, past the map
  Decoded d;
  decode(f, d);
  ASSERT_NE(d.b, nullptr) << d.error;
  EXPECT_EQ(rgba(d.b), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255}));
}

TEST_F(TlDecoder, TgaWithLyingOrTruncatedHeaderIsRefused) {
  std::vector<uint8_t> pic = picture(4);
  std::vector<uint8_t> raw = tga_encode(5, 3, 4, pic.data(), false, false);
  std::vector<uint8_t> rle = tga_encode(5, 3, 4, pic.data(), true, false);
  std::vector<uint8_t> mapped = fixture("tga-map24.tga");
  auto with = [](std::vector<uint8_t> f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  // RLE packets of 5 bytes cover 128 pixels of 4 bytes: a 4096 x 4096 header
  // over 655 KB of packets asked for two 64 MB blocks (found by fuzzing). A
  // flat 2048 x 2048 picture, within the allowance, still decodes.
  auto flat_rle = [](int w, int h) {
    std::vector<uint8_t> f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 32, 8};
    for (size_t i = 0; i < static_cast<size_t>(w) * h / 128; i++) f.insert(f.end(), {0xFF, 10, 20, 30, 40});
    return f;
  };
  expect_cases({
      {"raw, one byte short", std::vector<uint8_t>(raw.begin(), raw.end() - 1),
       "TGA: header says 5x3 (60 bytes of pixels), file holds 59"},
      {"raw, header says 6 wide", with(raw, 12, 6), "TGA: header says 6x3 (72 bytes of pixels), file holds 60"},
      {"raw, header says 300 high", with(with(raw, 14, 44), 15, 1),
       "TGA: header says 5x300 (6000 bytes of pixels), file holds 60"},
      {"rle, one byte short", std::vector<uint8_t>(rle.begin(), rle.end() - 1), "TGA: RLE data ends after 10 of 15 pixels"},
      {"rle, header says 4 high", with(rle, 14, 4), "TGA: RLE data ends after 15 of 20 pixels"},
      {"rle, first packet claims 128 pixels", with(rle, 18, 0xFF), "TGA: RLE packet runs past the last pixel"},
      {"rle, 4096 x 4096 from 655 KB", flat_rle(4096, 4096),
       "TGA: header says 4096x4096, too many pixels for 655360 bytes of RLE data"},
      {"rle, 2048 x 2048 from 164 KB", flat_rle(2048, 2048), nullptr},
      {"12 bits per pixel", with(raw, 16, 12), "TGA: 12-bit true colour not supported (15, 16, 24 or 32)"},
      {"24-bit grey", with(with(raw, 2, 3), 16, 24), "TGA: 24-bit grey not supported (8, or 16 with alpha)"},
      {"colour-mapped without a map", with(raw, 2, 1), "TGA: colour-mapped image without a colour map"},
      {"colour-mapped, 32-bit indices", with(mapped, 16, 32),
       "TGA: colour-mapped image with 32-bit indices not supported (8 or 16)"},
      {"map entries of 8 bits", with(mapped, 7, 8), "TGA: colour map entries of 8 bits not supported (15, 16, 24 or 32)"},
      {"map of no entries", with(with(mapped, 5, 0), 6, 0), "TGA: colour map with no entries"},
      {"map past the end", std::vector<uint8_t>(mapped.begin(), mapped.begin() + 30),
       "TGA: file ends inside its colour map (20 entries of 24 bits)"},
      {"type 0", with(raw, 2, 0), "TGA: image type 0 holds no image data"},
      {"type 32 (Huffman)", with(raw, 2, 32), "TGA: image type 32 not supported (1, 2, 3 and their RLE forms 9, 10, 11 are)"},
      {"interleaved", with(raw, 17, 0x40), "TGA: interleaved rows not supported"},
      {"zero width", with(with(raw, 12, 0), 13, 0), "TGA: size 0x3 out of range"},
      {"id field past the end", with(std::vector<uint8_t>(raw.begin(), raw.begin() + 18), 0, 40),
       "TGA: file ends inside its id field"},
      {"shorter than a header", std::vector<uint8_t>(raw.begin(), raw.begin() + 10),
       "TGA: file shorter than its 18-byte header"},
      {"colour map type 2: no TGA at all", with(raw, 1, 2), "not a recognised image (PNG, JPEG, BMP, DDS or TGA)"},
      {"empty", {}, "empty file"},
  });
}

TEST_F(TlDecoder, EveryTruncationIsRefused) {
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

