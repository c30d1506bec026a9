// The texture loader's choice of decoder and what it says of files it cannot place.
#include "tl_cases.h"

#include <gtest/gtest.h>

// Both unrecognised inputs are longer than TGA's 18-byte header, so shortness alone does not rule
// that format out; five bytes of a PNG signature already earn PNG's own message.
TEST_F(TlDecoder, FilesOfNoKnownKindAreRefusedWithAReason) {
  expect_cases({
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "not a recognised image (PNG, JPEG, BMP, DDS or TGA)"},
      {"text", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', ' ', 't', 'e', 'x', 't', '\n'},
       "not a recognised image (PNG, JPEG, BMP, DDS or TGA)"},
      {"PNG signature cut", {0x89, 'P', 'N', 'G', '\r'}, "PNG: signature cut short or damaged"},
      {"empty", {}, "empty file"},
  });
}

TEST(TlLoadFile, MissingFileIsNamed) {
  std::string error;
  // The error shows the path with its backslash turned into a forward slash.
  EXPECT_EQ(tl_load_file("data\\no-such-picture.tga", error), nullptr);
  EXPECT_EQ(error, "cannot open data/no-such-picture.tga");
}
