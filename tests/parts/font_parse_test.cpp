// The glyph file's check without GL (font_parse_glyphs): the 42 images or a reason.
#include "parts/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FontParseGlyphs, FullFileOrLongerPassesShorterIsRefusedWithItsSize) {
  struct Case {
    size_t size;
    bool ok;
  };
  for (Case c : {Case{0, false}, Case{1024, false}, Case{FONT_FILE_BYTES - 1, false}, Case{FONT_FILE_BYTES, true},
                 Case{FONT_FILE_BYTES + 5000, true}}) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> bytes(c.size + 1); // never a null pointer, even for 0 bytes
    std::string error;
    EXPECT_EQ(font_parse_glyphs(bytes.data(), c.size, error), c.ok);
    if (c.ok)
      EXPECT_EQ(error, "");
    else
      EXPECT_EQ(error, "glyph file is " + std::to_string(c.size) + " bytes, 43008 needed (42 images of 32 x 32)");
  }
  std::string error;
  EXPECT_FALSE(font_parse_glyphs(nullptr, FONT_FILE_BYTES, error));
  EXPECT_EQ(error, "glyph file is 0 bytes, 43008 needed (42 images of 32 x 32)");
}
