// Inputs the fuzzer (fuzz/fuzz_texture) found or that follow from what it
// found: headers that made the decoders allocate far beyond what the file
// could fill.
#include "TL/tl_decode.h"
#include "textures/textures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Decoded {
  txBitmap* b = nullptr;
  std::string error;
  ~Decoded() { tl_free(&b); }
};

// From an exactly sized heap block, so that an over-read is a real one.
void decode(const std::vector<uint8_t>& bytes, Decoded& d) {
  tl_reset_options();
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  d.b = tl_decode(exact.get(), bytes.size(), "fuzz", d.error);
}

// Decodes `file` into d; with an error given, the file must be refused with
// exactly that text.
void decode_expecting(const std::vector<uint8_t>& file, const char* error, Decoded& d) {
  decode(file, d);
  if (!error) return;
  EXPECT_EQ(d.b, nullptr);
  EXPECT_EQ(d.error, error);
}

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

// The fuzzer's input without its option byte: a 9 x 6 RGBA PNG whose IDAT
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

TEST(TlFuzzRegression, PngChunkLongerThanTheFileIsRefusedBeforeDecoding) {
  Decoded bad;
  decode(kPngIdatLength, bad);
  EXPECT_EQ(bad.b, nullptr);
  EXPECT_EQ(bad.error, "PNG: chunk at offset 33 says 50331766 bytes, the file holds 117 after its header");

  Decoded good;
  decode(sound_png(9, 6), good);
  ASSERT_NE(good.b, nullptr) << good.error;
  EXPECT_EQ(good.b->width, 9);
  EXPECT_EQ(good.b->height, 6);
  EXPECT_EQ(good.b->sizes[0], 9 * 6 * 4);

  // Cut inside the IEND chunk: the last chunk runs past the end as well.
  std::vector<uint8_t> cut = sound_png(9, 6);
  cut.resize(cut.size() - 2);
  Decoded short_end;
  decode(cut, short_end);
  EXPECT_EQ(short_end.b, nullptr);
  EXPECT_NE(short_end.error.find("PNG: chunk at offset"), std::string::npos) << short_end.error;
}

// A header may ask for at most 16 MiB plus 8 bytes per byte of file: a few
// hundred bytes no longer make stb_image allocate 48 MB (or 768 MB at
// 16384 x 16384) to fill with nothing.
TEST(TlFuzzRegression, HeaderSizeBeyondWhatTheFileMayDecodeToIsRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t w, h;
    bool refused;
  };
  auto png = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = fitting_png();
    put_be32(f, 16, w);
    put_be32(f, 20, h);
    return f;
  };
  auto jpeg = [](uint16_t w, uint16_t h) {
    std::vector<uint8_t> f = tiny_jpeg();
    put_be16(f, kJpegSizeAt, h);
    put_be16(f, kJpegSizeAt + 2, w);
    return f;
  };
  auto bmp = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> f = tiny_bmp();
    put_le32(f, 18, w);
    put_le32(f, 22, h);
    return f;
  };
  const Case cases[] = {
      {"PNG 4096 x 4096 RGBA", png(4096, 4096), 4096, 4096, true},
      {"PNG 16384 x 16384 RGBA", png(16384, 16384), 16384, 16384, true},
      {"PNG 2048 x 2048 RGBA (16 MiB, the free allowance)", png(2048, 2048), 2048, 2048, false},
      {"JPEG 4096 x 4096", jpeg(4096, 4096), 4096, 4096, true},
      {"JPEG 2048 x 1024", jpeg(2048, 1024), 2048, 1024, false},
      {"BMP 4096 x 4096", bmp(4096, 4096), 4096, 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d;
    decode(c.file, d);
    const bool size_refusal = d.error.find("would decode to") != std::string::npos;
    EXPECT_EQ(size_refusal, c.refused) << d.error;
    if (c.refused) {
      EXPECT_EQ(d.b, nullptr);
      EXPECT_NE(d.error.find(std::to_string(c.w) + "x" + std::to_string(c.h)), std::string::npos) << d.error;
    }
  }
}

TEST(TlFuzzRegression, HandMadeJpegDecodes) {
  Decoded d;
  decode(tiny_jpeg(), d);
  ASSERT_NE(d.b, nullptr) << d.error;
  EXPECT_EQ(d.b->width, 8);
  EXPECT_EQ(d.b->height, 8);
  EXPECT_EQ(d.b->depth, 24);
}

// RLE packets of 5 bytes cover 128 pixels of 4 bytes: a 4096 x 4096 header
// over 655 KB of packets asked for two 64 MB blocks. A flat 2048 x 2048
// picture, within the allowance, still decodes.
TEST(TlFuzzRegression, RleTgaBeyondWhatTheFileMayDecodeToIsRefused) {
  auto rle_tga = [](int w, int h) {
    std::vector<uint8_t> f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                              static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 32, 8};
    const size_t packets = static_cast<size_t>(w) * h / 128;
    for (size_t i = 0; i < packets; i++) f.insert(f.end(), {0xFF, 10, 20, 30, 40});
    return f;
  };
  Decoded big;
  decode(rle_tga(4096, 4096), big);
  EXPECT_EQ(big.b, nullptr);
  EXPECT_NE(big.error.find("4096x4096"), std::string::npos) << big.error;

  Decoded allowed;
  decode(rle_tga(2048, 2048), allowed);
  ASSERT_NE(allowed.b, nullptr) << allowed.error;
  const uint8_t* last = allowed.b->images[0] + allowed.b->sizes[0] - 4;
  EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
}

// The decoder lays out a JPEG Huffman table's code lengths in room for 256
// codes and wrote past it when a table's 16 counts added up to more; the
// counts are checked first, with the zeros the decoder reads past the end of
// a cut file. A table of exactly 256 codes is sound.
TEST(TlFuzzRegression, JpegHuffmanTableOfMoreThan256CodesIsRefused) {
  constexpr size_t kDcTable = 84;              // its DHT marker
  constexpr size_t kDcCounts = kDcTable + 5;   // after marker, length, class/id
  auto with_counts = [](std::initializer_list<std::pair<int, uint8_t>> counts, size_t values) {
    std::vector<uint8_t> f = tiny_jpeg();
    for (int i = 0; i < 16; i++) f[kDcCounts + i] = 0;
    for (auto [length, n] : counts) f[kDcCounts + length - 1] = n;
    // One value is there already; make room for the rest, all DC difference 0.
    f.insert(f.begin() + kDcCounts + 17, values - 1, 0);
    put_be16(f, kDcTable + 2, static_cast<uint16_t>(2 + 17 + values));
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* error; // null: not refused for its table
  };
  std::vector<uint8_t> cut = tiny_jpeg();
  cut.resize(kDcCounts + 10);
  for (size_t i = kDcCounts; i < cut.size(); i++) cut[i] = 40;
  const Case cases[] = {
      {"300 codes", with_counts({{9, 150}, {10, 150}}, 300), "JPEG: Huffman table at offset 84 holds 300 codes, 256 at most"},
      {"counts cut by the end of the file", cut, "JPEG: Huffman table at offset 84 holds 400 codes, 256 at most"},
      {"256 codes", with_counts({{8, 255}, {9, 1}}, 256), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d;
    decode_expecting(c.file, c.error, d);
    if (!c.error) {
      ASSERT_NE(d.b, nullptr) << d.error;
      EXPECT_EQ(d.b->width, 8);
    }
  }
}

// A scan that names a Huffman table no DHT segment defined: the decoder read
// its codes through a table it had never filled in, whatever its heap held.
TEST(TlFuzzRegression, JpegScanNamingAnUndefinedHuffmanTableIsRefused) {
  constexpr size_t kScanTables = 128 + 6; // the SOS marker, then length, count, component id
  struct Case {
    uint8_t tables;
    const char* error;
  };
  const Case cases[] = {
      {0x10, "JPEG: scan at offset 128 uses DC Huffman table 1, which no DHT segment defined"},
      {0x03, "JPEG: scan at offset 128 uses AC Huffman table 3, which no DHT segment defined"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = tiny_jpeg();
    ASSERT_EQ(f[kScanTables - 5], 0xDA);
    f[kScanTables] = c.tables;
    Decoded d;
    decode_expecting(f, c.error, d);
  }
}

// Every scan decodes the whole frame from whatever data it has: 11 KB of
// scan headers over a 511 x 7433 frame took seconds. A baseline frame codes
// each component in one scan; a progressive one may have 32 scans.
TEST(TlFuzzRegression, JpegScansBeyondWhatTheFrameCanHaveAreRefused) {
  constexpr size_t kFrameMarker = 71 + 1;
  constexpr size_t kEnd = 2; // EOI
  auto with_scans = [](bool progressive, int scans) {
    std::vector<uint8_t> f = tiny_jpeg();
    if (progressive) f[kFrameMarker] = 0xC2;
    const std::vector<uint8_t> dc_scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3F};
    const size_t first_scan = f.size() - kEnd - dc_scan.size();
    f.erase(f.begin() + static_cast<long>(first_scan), f.end() - kEnd);
    for (int i = 0; i < scans; i++) f.insert(f.end() - kEnd, dc_scan.begin(), dc_scan.end());
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* error; // null: not refused for its scans
  };
  const Case cases[] = {
      {"baseline, 1 component, 2 scans", with_scans(false, 2), "JPEG: more scans than components (1) in a baseline frame"},
      {"progressive, 33 scans", with_scans(true, 33), "JPEG: more than 32 scans in a progressive frame"},
      {"progressive, 32 scans", with_scans(true, 32), nullptr},
      {"baseline, 1 scan", with_scans(false, 1), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d;
    decode_expecting(c.file, c.error, d);
    if (!c.error) {
      EXPECT_EQ(d.error.find("scans"), std::string::npos) << d.error;
    }
  }
}
