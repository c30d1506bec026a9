// What the texture loader's decoder tests share: decoding from an exactly
// sized block, the fixtures other tools wrote, and tables of files with what
// the loader must make of each.
#pragma once
#include "TL/tl_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

struct Decoded {
  txBitmap* b = nullptr;
  std::string error;
  ~Decoded() { tl_free(&b); }
};

// Decodes from a heap block of exactly the given size, so that a read past
// the end is a real over-read (and caught under AddressSanitizer).
inline void decode(const std::vector<uint8_t>& bytes, Decoded& d) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  d.b = tl_decode(exact.get(), bytes.size(), "test", d.error);
}

// Each test starts and ends with the loader's default options.
class TlDecoder : public ::testing::Test {
protected:
  void SetUp() override { tl_reset_options(); }
  void TearDown() override { tl_reset_options(); }
};

// A file of tests/textures/fixtures (written by make.sh there).
inline std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream f(std::string(SOLSTARA_SOURCE_DIR) + "/tests/textures/fixtures/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << "missing fixture " << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// One level of an uncompressed image as RGBA (opaque where it has no alpha).
inline std::vector<uint8_t> rgba(const txBitmap* b, int level = 0) {
  const int channels = b->depth / 8;
  std::vector<uint8_t> out;
  for (int i = 0; i + channels <= b->sizes[level]; i += channels) {
    out.insert(out.end(), b->images[level] + i, b->images[level] + i + 3);
    out.push_back(channels == 4 ? b->images[level][i + 3] : 255);
  }
  return out;
}

// The fixture decodes to `depth` bits a pixel and to the pixels an
// independent decoder made of it (NAME.rgba beside it, top row first).
inline void expect_fixture_pixels(const std::string& name, int depth) {
  SCOPED_TRACE(name);
  Decoded d;
  decode(fixture(name), d);
  ASSERT_NE(d.b, nullptr) << d.error;
  EXPECT_EQ(d.b->kind, TX_KIND_RGB);
  EXPECT_EQ(d.b->depth, depth);
  EXPECT_EQ(d.b->format, depth == 32 ? 1 : 0);
  const std::vector<uint8_t> want = fixture(name + ".rgba"), got = rgba(d.b);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i += 4)
    ASSERT_EQ(std::vector<int>(got.begin() + i, got.begin() + i + 4), std::vector<int>(want.begin() + i, want.begin() + i + 4))
        << "pixel " << i / 4 % d.b->width << "," << i / 4 / d.b->width;
}

// A file and what the loader must say: the exact refusal, or null where the
// file must decode.
struct TlCase {
  const char* what;
  std::vector<uint8_t> file;
  const char* error;
};

inline void expect_cases(const std::vector<TlCase>& cases) {
  for (const TlCase& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d;
    decode(c.file, d);
    if (c.error) {
      EXPECT_EQ(d.b, nullptr);
      EXPECT_EQ(d.error, c.error);
    } else {
      EXPECT_NE(d.b, nullptr) << d.error;
    }
  }
}
