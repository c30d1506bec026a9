// What the fuzzer (fuzz/fuzz_layers) found: a file of many short lines made
// the loader hold about 100 bytes per byte of text (every value line kept as
// its own string before the first was parsed). The lines are now read one at
// a time; these cases pin down that the reading is otherwise unchanged on
// such files: counts, line numbers and the checks against the lines left.
#include "interface/interface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; i++) out += s;
  return out;
}

struct Parsed {
  ife_interface set{};
  std::string error, warning;
  bool ok = false;
  explicit Parsed(const std::string& text) { ok = ife_parse(text, "fuzz.ife", set, error, &warning); }
  ~Parsed() { ife_free(set); }
};

} // namespace

// The shape of the fuzzer's input: one layer of the most keys, every key line
// just its line feed, with comment lines between them.
TEST(IfeFuzzRegression, MaximalKeyCountOfEmptyLinesBetweenComments) {
  const std::string text = "1\n0\nimage\naux\n# c\naux2\n10001\n0\n" + repeat("\n#\n", IFE_MAX_KEYS) + "#";
  Parsed p(text);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.set.layerCount, 1);
  const ife_layer& l = p.set.layers[0];
  EXPECT_STREQ(l.image, "image");
  EXPECT_STREQ(l.aux2, "aux2");
  ASSERT_EQ(l.keyCount, IFE_MAX_KEYS);
  for (int32_t k = 0; k < l.keyCount; k++) {
    const ife_keys& key = l.keys[k];
    ASSERT_TRUE(key.time == 0 && key.x == 0 && key.alpha == 0 && key.ease == 0) << "key " << k;
  }
}

TEST(IfeFuzzRegression, LineNumbersAndLinesLeftOverManyLines) {
  const int comments = 200000;
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      // The number of the offending line counts every comment line before it.
      {repeat("#\n", comments) + "x\n0\n", "fuzz.ife: line 200001: layer count \"x\" is not an integer"},
      {"1001\n0\n" + repeat("\n", 5004), "fuzz.ife: line 1: layer count 1001 needs at least 5005 more lines, the file has 5004"},
      // Past the end the line numbers go on from the last line.
      {"2\n0\na\nb\nc\n3\n0\n" + repeat("#\n", comments) + "k\nk\nk\nd\ne",
       "fuzz.ife: line " + std::to_string(comments + 14) + ": the file ends where the key count belongs"},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(p.set.layers, nullptr);
  }
  // Lines left: comments do not count, empty lines do.
  Parsed p("1\n0\na\nb\nc\n10001\n0\n" + repeat("#\n\n", 10000));
  EXPECT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.warning, "fuzz.ife: line 6: key count 10001 but only 10000 lines follow; the missing keys read as 0");
}
