// PNG, JPEG and BMP through stb_image: the checks made before it sees a file
// (what fuzzing found among them), the pixels it must get right, and the
// reason every refusal gives.
#include "tl_cases.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void put_be32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void put_be16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  f[at] = static_cast<uint8_t>(v >> 8);
  f[at + 1] = static_cast<uint8_t>(v);
}
void put_le32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Found by fuzzing (the input without its option byte): a 9 x 6 RGBA PNG whose IDAT
// length field (offset 33) says 0x03000076 bytes, 50 MB, where 118 follow.
// stb_image allocated the 50 MB before it found the file too short.
const std::vector<uint8_t> kPngIdatLength = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x09, 0x00, 0x00, 0x00, 0x06, 0x08, 0x06, 0x00, 0x00, 0x00, 0x11, 0xc7, 0xb4, 0xc5, 0x03, 0x00, 0x00,
    0x76, 0x49, 0x44, 0x41, 0x54, 0x78, 0x5e, 0x63, 0x0c, 0x65, 0xfd, 0xba, 0x54, 0x5a, 0x7a, 0xf6, 0xec, 0xf5,
    0xeb, 0xf5, 0xf5, 0x41, 0x74, 0xfb, 0x71, 0x00, 0x00, 0x00, 0xb0, 0x7e, 0xdc, 0x10, 0x9f, 0x1b, 0x0d, 0x30,
    0x3d, 0x55, 0x7d, 0xba, 0x14, 0x24, 0x61, 0x0a, 0x54, 0xb1, 0x10, 0xa8, 0x4d, 0x44, 0x63, 0x28, 0x32, 0xfc,
    0xb8, 0xf1, 0xe3, 0x52, 0xa0, 0x4a, 0xb0, 0x89, 0x40, 0x15, 0x0f, 0x81, 0x2a, 0x31, 0x14, 0xb1, 0x02, 0xc1,
    0x47, 0xa0, 0xca, 0xa7, 0x40, 0x95, 0x20, 0x85, 0x40, 0x9b, 0xbf, 0x62, 0x28, 0x7a, 0xb9, 0xf2, 0xa5, 0x26,
    0x48, 0xe1, 0x46, 0xa0, 0x4a, 0xa0, 0xcd, 0x4f, 0xb1, 0x5d, 0x09, 0x00, 0xbf, 0x1e, 0x3f, 0xc0, 0x35, 0x2d,
    0xfd, 0xa6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The same file with its IDAT length made to fit (101 bytes of data, then
// CRC and IEND): the chunks line up, the header is what stb_image sizes by.
std::vector<uint8_t> fitting_png() {
  std::vector<uint8_t> f = kPngIdatLength;
  put_be32(f, 33, 101);
  return f;
}

void png_chunk(std::vector<uint8_t>& f, const char* type, const std::vector<uint8_t>& data) {
  const size_t at = f.size();
  f.resize(at + 4);
  put_be32(f, at, static_cast<uint32_t>(data.size()));
  f.insert(f.end(), type, type + 4);
  f.insert(f.end(), data.begin(), data.end());
  const uLong crc = crc32(0, f.data() + at + 4, static_cast<uInt>(data.size() + 4));
  f.resize(f.size() + 4);
  put_be32(f, f.size() - 4, static_cast<uint32_t>(crc));
}

// A sound RGBA PNG, w x h, rows of filter type 0.
std::vector<uint8_t> sound_png(uint32_t w, uint32_t h) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; y++) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w * 4; x++) raw.push_back(static_cast<uint8_t>(x * 13 + y));
  }
  std::vector<uint8_t> z(compressBound(raw.size()));
  uLongf zlen = z.size();
  compress(z.data(), &zlen, raw.data(), raw.size());
  z.resize(zlen);
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr(8);
  put_be32(ihdr, 0, w);
  put_be32(ihdr, 4, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  png_chunk(f, "IHDR", ihdr);
  png_chunk(f, "IDAT", z);
  png_chunk(f, "IEND", {});
  return f;
}

// An 8 x 8 grey baseline JPEG made by hand: every quantiser 1, one Huffman
// code of one bit in each table (DC difference 0, end of block), one block.
std::vector<uint8_t> tiny_jpeg() {
  std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  f.insert(f.end(), 64, 1);
  const uint8_t rest[] = {
      0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, // SOF0 at offset 71
      0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, // DC table
      0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, // AC table
      0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,                         // SOS
      0x3F, 0xFF, 0xD9};
  f.insert(f.end(), rest, rest + sizeof rest);
  return f;
}
constexpr size_t kJpegSizeAt = 71 + 5; // height, then width, big-endian

// 1 x 2 BMP, 24 bit (the decoder tests' file).
std::vector<uint8_t> tiny_bmp() {
  return {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0,
          0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0};
}

} // namespace

TEST_F(TlDecoder, BmpThroughStbHasTheSameRowOrder) {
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

TEST_F(TlDecoder, HandMadeJpegDecodes) {
  Decoded d;
  decode(tiny_jpeg(), d);
  ASSERT_NE(d.b, nullptr) << d.error;
  EXPECT_EQ(d.b->width, 8);
  EXPECT_EQ(d.b->height, 8);
  EXPECT_EQ(d.b->depth, 24);
}

// A grey or RGB PNG with one colour made transparent by tRNS: the key's
// pixels keep alpha 0 (the header alone says no alpha).
TEST_F(TlDecoder, PngColourKeyKeepsItsTransparency) {
  expect_fixture_pixels("png-grey-trns.png", 32);
  expect_fixture_pixels("png-rgb-trns.png", 32);
}

// Writes a pattern over the stack below the caller, so that whatever the
// next call leaves unwritten in its locals shows up as that pattern.
__attribute__((noinline)) void paint_stack() {
  volatile uint8_t junk[64 * 1024];
  for (size_t i = 0; i < sizeof junk; i++) junk[i] = 0xA5;
}

// A palette of three colours with pixels at index 3 and 255: those come out
// opaque black, as ffmpeg (and libpng) decode them, not from whatever the
// decoder's unfilled palette slots held (here the painted stack; under
// valgrind, uninitialised bytes).
TEST_F(TlDecoder, PngIndexPastThePaletteIsOpaqueBlack) {
  const std::vector<uint8_t> file = fixture("png-pal-short.png");
  paint_stack();
  Decoded d;
  decode(file, d);
  ASSERT_NE(d.b, nullptr) << d.error;
  EXPECT_EQ(rgba(d.b), fixture("png-pal-short.png.rgba"));
  expect_fixture_pixels("png-pal-short.png", 24);
}

TEST_F(TlDecoder, PngCasesAreDecodedOrRefusedWithTheirReason) {
  auto png_sized = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = fitting_png();
    put_be32(f, 16, w);
    put_be32(f, 20, h);
    return f;
  };
  std::vector<uint8_t> cut_in_iend = sound_png(9, 6);
  cut_in_iend.resize(cut_in_iend.size() - 6);
  // tRNS of four alpha values for a palette of three colours.
  std::vector<uint8_t> long_trns = fixture("png-pal-short.png");
  const size_t idat = 8 + 25 + 21;
  std::vector<uint8_t> trns = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png_chunk(trns, "tRNS", {1, 2, 3, 4});
  long_trns.insert(long_trns.begin() + idat, trns.begin() + 8, trns.end());
  // A critical chunk the decoder does not know (upper-case first letter).
  std::vector<uint8_t> unknown = sound_png(2, 2);
  std::vector<uint8_t> xtra = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png_chunk(xtra, "XTRA", {0});
  unknown.insert(unknown.begin() + 33, xtra.begin() + 8, xtra.end());
  std::vector<uint8_t> bad_colour_type = sound_png(2, 2);
  bad_colour_type[25] = 5;
  expect_cases({
      {"IDAT length 50 MB where 118 bytes follow (fuzzing)", kPngIdatLength,
       "PNG: chunk IDAT at offset 33 says 50331766 bytes, the file holds 117 after its header"},
      {"cut inside the IEND chunk's header", cut_in_iend,
       "PNG: file ends inside the header of the chunk at offset 256 (cut short?)"},
      {"no IEND chunk", fixture("png-no-iend.png"),
       "PNG: no IEND chunk: the file ends after the IDAT chunk at offset 138 (cut short?)"},
      {"last byte of IEND's checksum missing", fixture("png-iend-crc-cut.png"),
       "PNG: file ends inside the checksum of the IEND chunk at offset 186 (cut short?)"},
      {"tRNS longer than the palette", long_trns, "PNG: tRNS holds 4 alpha values for a palette of 3 colours"},
      {"unknown critical chunk", unknown, "PNG: unknown critical chunk 'XTRA'"},
      {"colour type 5", bad_colour_type, "PNG: colour type and bit depth that do not go together"},
      // A header may ask for at most 16 MiB plus 8 bytes per byte of file: a
      // few hundred bytes no longer make stb_image allocate 48 MB (or 768 MB
      // at 16384 x 16384) to fill with nothing (fuzzing).
      {"4096 x 4096 RGBA from 158 bytes", png_sized(4096, 4096),
       "PNG: image of 4096x4096 would decode to 67108864 bytes, more than a file of 158 bytes may"},
      {"16384 x 16384 RGBA from 158 bytes", png_sized(16384, 16384),
       "PNG: image of 16384x16384 would decode to 1073741824 bytes, more than a file of 158 bytes may"},
      {"9 x 6 RGBA", sound_png(9, 6), nullptr},
  });
  // 2048 x 2048 RGBA is the free allowance: not refused for its size (the
  // data then runs out).
  Decoded allowed;
  decode(png_sized(2048, 2048), allowed);
  EXPECT_EQ(allowed.error.find("would decode to"), std::string::npos) << allowed.error;
}

TEST_F(TlDecoder, JpegCasesAreDecodedOrRefusedWithTheirReason) {
  auto jpeg_sized = [](uint16_t w, uint16_t h) {
    std::vector<uint8_t> f = tiny_jpeg();
    put_be16(f, kJpegSizeAt, h);
    put_be16(f, kJpegSizeAt + 2, w);
    return f;
  };
  // The decoder lays out a Huffman table's code lengths in room for 256
  // codes and wrote past it when a table's 16 counts added up to more
  // (fuzzing); the zeros it reads past the end of a cut file count too.
  constexpr size_t kDcTable = 84;            // its DHT marker
  constexpr size_t kDcCounts = kDcTable + 5; // after marker, length, class/id
  auto with_counts = [](std::initializer_list<std::pair<int, uint8_t>> counts, size_t values) {
    std::vector<uint8_t> f = tiny_jpeg();
    for (int i = 0; i < 16; i++) f[kDcCounts + i] = 0;
    for (auto [length, n] : counts) f[kDcCounts + length - 1] = n;
    // One value is there already; make room for the rest, all DC difference 0.
    f.insert(f.begin() + kDcCounts + 17, values - 1, 0);
    put_be16(f, kDcTable + 2, static_cast<uint16_t>(2 + 17 + values));
    return f;
  };
  std::vector<uint8_t> cut_counts = tiny_jpeg();
  cut_counts.resize(kDcCounts + 10);
  for (size_t i = kDcCounts; i < cut_counts.size(); i++) cut_counts[i] = 40;
  // A scan that names a Huffman table no DHT segment defined: the decoder
  // read its codes through a table it had never filled in (fuzzing).
  constexpr size_t kScanTables = 128 + 6; // the SOS marker, then length, count, component id
  auto scan_tables = [](uint8_t tables) {
    std::vector<uint8_t> f = tiny_jpeg();
    f[kScanTables] = tables;
    return f;
  };
  // Every scan decodes the whole frame from whatever data it has: 11 KB of
  // scan headers over a 511 x 7433 frame took seconds (fuzzing). A baseline
  // frame codes each component in one scan; a progressive one may have 32.
  constexpr size_t kFrameMarker = 71 + 1;
  auto with_scans = [](bool progressive, int scans) {
    std::vector<uint8_t> f = tiny_jpeg();
    if (progressive) f[kFrameMarker] = 0xC2;
    const std::vector<uint8_t> dc_scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3F};
    const size_t first_scan = f.size() - 2 - dc_scan.size();
    f.erase(f.begin() + static_cast<long>(first_scan), f.end() - 2);
    for (int i = 0; i < scans; i++) f.insert(f.end() - 2, dc_scan.begin(), dc_scan.end());
    return f;
  };
  std::vector<uint8_t> arithmetic = tiny_jpeg();
  arithmetic[kFrameMarker] = 0xC9;
  expect_cases({
      {"300 Huffman codes", with_counts({{9, 150}, {10, 150}}, 300),
       "JPEG: Huffman table at offset 84 holds 300 codes, 256 at most"},
      {"Huffman counts cut by the end of the file", cut_counts,
       "JPEG: Huffman table at offset 84 holds 400 codes, 256 at most"},
      {"256 Huffman codes", with_counts({{8, 255}, {9, 1}}, 256), nullptr},
      {"scan uses DC table 1", scan_tables(0x10),
       "JPEG: scan at offset 128 uses DC Huffman table 1, which no DHT segment defined"},
      {"scan uses AC table 3", scan_tables(0x03),
       "JPEG: scan at offset 128 uses AC Huffman table 3, which no DHT segment defined"},
      {"baseline, 1 component, 2 scans", with_scans(false, 2), "JPEG: more scans than components (1) in a baseline frame"},
      {"progressive, 33 scans", with_scans(true, 33), "JPEG: more than 32 scans in a progressive frame"},
      {"arithmetic-coded", arithmetic,
       "JPEG: arithmetic-coded sequential frame (marker 0xFFC9) not supported: baseline and progressive only"},
      {"4096 x 4096 from 141 bytes", jpeg_sized(4096, 4096),
       "JPEG: image of 4096x4096 would decode to 50331648 bytes, more than a file of 141 bytes may"},
  });
  // Within the limits, not refused for them (the data may run out after).
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    const char* limit;
  } within[] = {
      {"progressive, 32 scans", with_scans(true, 32), "scans"},
      {"baseline, 1 scan", with_scans(false, 1), "scans"},
      {"2048 x 1024", jpeg_sized(2048, 1024), "would decode to"},
  };
  for (const auto& w : within) {
    Decoded d;
    decode(w.file, d);
    EXPECT_EQ(d.error.find(w.limit), std::string::npos) << w.what << ": " << d.error;
  }
}

TEST_F(TlDecoder, BmpCasesAreDecodedOrRefusedWithTheirReason) {
  auto bmp_with = [](size_t at, uint32_t v) {
    std::vector<uint8_t> f = tiny_bmp();
    put_le32(f, at, v);
    return f;
  };
  auto bmp_sized = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = bmp_with(18, w);
    put_le32(f, 22, h);
    return f;
  };
  expect_cases({
      {"RLE8 (ImageMagick)", fixture("bmp-rle8.bmp"),
       "BMP: RLE8 compression not supported (uncompressed and bit-field BMPs only)"},
      {"RLE4", bmp_with(30, 2), "BMP: RLE4 compression not supported (uncompressed and bit-field BMPs only)"},
      {"PNG inside", bmp_with(30, 5), "BMP: a PNG inside a BMP not supported"},
      {"header of 20 bytes", bmp_with(14, 20), "BMP: header of 20 bytes, not one the decoder reads (12, 40, 56, 108 or 124)"},
      {"4096 x 4096 from 62 bytes (fuzzing)", bmp_sized(4096, 4096),
       "BMP: image of 4096x4096 would decode to 50331648 bytes, more than a file of 62 bytes may"},
      {"1 x 2", tiny_bmp(), nullptr},
  });
}
