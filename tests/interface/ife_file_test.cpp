// The layer-set file: reading without GL, the writer, and the fatal cases.
#include "interface/interface.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// The constructor parses and the destructor frees, so a test may leave at a failed ASSERT without
// leaking. ife_free therefore has to accept the empty set of a failed parse, and also a set that
// the test has already freed, as in EmptySetAndLabelledBlocks.
struct Parsed {
  ife_interface set{};
  std::string error;
  bool ok = false;
  explicit Parsed(const std::string& text, const char* name = "data\\t.ife") {
    ok = ife_parse(text, name, set, error);
  }
  ~Parsed() { ife_free(set); }
};

// A layer block is image, two aux names, key count, blend and then the key lines. A line is a
// comment when # is its very first character, so the line with a blank before # is the second
// layer's first aux name, and the empty line after it is the second.
const char* kTwoLayers = "# a comment before the header\n"
                         "2\n"
                         "  7 \t\r\n"
                         "white.tga\n"
                         "#between names\n"
                         "aux one\n"
                         "aux two\n"
                         "2\n"
                         "257\n"
                         "0 512 384 1 45 100 50 255 128 64 32\n"
                         "# between keys\n"
                         "1000 1 2 2 3 4 5 6 7 8 9\n"
                         "# between layers\n"
                         "RT\n"
                         " # not a comment\n"
                         "\n"
                         "1\n"
                         "-1\n"
                         "12.5 1.5\n";

} // namespace

TEST(IfeParse, CommentsTrimmingAndFields) {
  Parsed p(kTwoLayers);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.set.layerCount, 2);
  EXPECT_EQ(p.set.spare, 7);
  const ife_layer& a = p.set.layers[0];
  EXPECT_STREQ(a.image, "white.tga");
  EXPECT_STREQ(a.aux1, "aux one");
  EXPECT_STREQ(a.aux2, "aux two");
  EXPECT_EQ(a.texture, 0);
  EXPECT_EQ(a.blend, 1); // 257 modulo 256
  ASSERT_EQ(a.keyCount, 2);
  const ife_keys& k = a.keys[0];
  EXPECT_EQ(k.time, 0);
  EXPECT_EQ(k.x, 512);
  EXPECT_EQ(k.y, 384);
  EXPECT_EQ(k.ease, 1);
  EXPECT_EQ(k.angle, 45);
  EXPECT_EQ(k.width, 100);
  EXPECT_EQ(k.height, 50);
  EXPECT_EQ(k.red, 255);
  EXPECT_EQ(k.green, 128);
  EXPECT_EQ(k.blue, 64);
  EXPECT_EQ(k.alpha, 32);
  EXPECT_EQ(a.keys[1].time, 1000);
  EXPECT_EQ(a.keys[1].alpha, 9);

  const ife_layer& b = p.set.layers[1];
  EXPECT_STREQ(b.image, "RT");
  EXPECT_STREQ(b.aux1, "# not a comment"); // a blank before "#": a value line, trimmed
  EXPECT_STREQ(b.aux2, "");
  EXPECT_EQ(b.blend, 255); // -1 modulo 256
  ASSERT_EQ(b.keyCount, 1);
  EXPECT_EQ(b.keys[0].time, 12); // half to even
  EXPECT_EQ(b.keys[0].x, 1.5f);
  EXPECT_EQ(b.keys[0].y, 0); // missing fields read 0
  EXPECT_EQ(b.keys[0].alpha, 0);
}

TEST(IfeParse, LenientFields) {
  // Fields count from 1 and a single space ends a field, so the two spaces in "1  2" enclose an
  // empty field 2 and put the 2 in field 3. A tab does not separate: it may stand before a number,
  // as in field 3 of the first line, but a 7 followed by a tab reads 0. So does a number with
  // letters after it: 1.5x is not 1.5.
  struct {
    const char* line;
    int n;
    double want;
  } cases[] = {
      {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 1, 1.5}, {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 2, -2000},
      {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 3, 7},   {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 4, 4},
      {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 5, 0.5}, {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 6, 5},
      {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 7, 100}, {"1.5 -2e3 \t7 +4 .5 5. 1E+2", 8, 0},
      {"1  2", 2, 0},                          {"1  2", 3, 2},
      {"abc 1.5x 1e e5 - 7\t", 1, 0},         {"abc 1.5x 1e e5 - 7\t", 2, 0},
      {"abc 1.5x 1e e5 - 7\t", 3, 0},         {"abc 1.5x 1e e5 - 7\t", 4, 0},
      {"abc 1.5x 1e e5 - 7\t", 5, 0},         {"abc 1.5x 1e e5 - 7\t", 6, 0},
      {"", 1, 0},                              {"3,5 4", 1, 0},
  };
  for (auto& c : cases) EXPECT_EQ(ife_field(c.line, c.n), c.want) << '"' << c.line << "\" field " << c.n;
}

TEST(IfeParse, StrictIntegersAndRounding) {
  // In contrast to ife_field, a malformed number is reported here and not read as 0, and a value
  // one past INT32_MAX is refused, not wrapped.
  struct {
    const char* text;
    bool ok;
    int32_t value;
  } ints[] = {{"12", true, 12},         {"-3", true, -3},           {"+4", true, 4},
              {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX}, {"2147483648", false, 0},
              {"1.0", false, 0},        {"", false, 0},             {"12a", false, 0},
              {"-", false, 0},          {"0x10", false, 0},         {"1 2", false, 0}};
  for (auto& c : ints) {
    int32_t v = 0;
    EXPECT_EQ(ife_strict_int(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  struct {
    double in;
    int64_t out;
  } rounds[] = {{12.5, 12}, {13.5, 14}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {-2.6, -3}};
  for (auto& r : rounds) EXPECT_EQ(ife_round(r.in), r.out) << r.in;

  // The first field, 1e20, is the time and the fourth, 257.4, the ease. They overflow differently:
  // time stops at the limit, ease wraps.
  Parsed p("1\n0\nx\n\n\n1\n0\n1e20 0 0 257.4\n");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.set.layers[0].keys[0].time, INT32_MAX); // clamped, not undefined
  EXPECT_EQ(p.set.layers[0].keys[0].ease, 1);         // 257 modulo 256
}

TEST(IfeParse, ErrorsNameFileAndLine) {
  // Many short lines are read one at a time (found by fuzzing: every line
  // was once kept as its own string before the first was parsed); the line
  // numbers count every comment line, and go on past the end of the file.
  const int comments = 200000;
  // A layer takes at least 5 lines (image, two aux names, key count, blend), so 1001 layers need
  // 5005. A header that promises more than the file holds is reported at the header's own line.
  // Comment lines do not count, which is why #x leaves 4 lines and not 5.
  struct {
    std::string text;
    std::string where; // expected in the message
  } cases[] = {
      {"x\n0\n", "data\\t.ife: line 1: layer count \"x\" is not an integer"},
      {"# c\n1.0\n0\n", "line 2: layer count"},
      {"1\n", "line 2: the file ends where the second header value belongs"},
      {"1\n0\na\nb\nc\n\n0\n", "line 6: key count \"\" is not an integer"},
      {"1\n0\na\nb\nc\n1\n#x\n", "line 1: layer count 1 needs at least 5 more lines, the file has 4"},
      {"-1\n0\n", "line 1: layer count -1 outside 0..1001"},
      {"1002\n0\n", "line 1: layer count 1002 outside 0..1001"},
      {"3\n0\na\nb\nc\n0\n0\n", "line 1: layer count 3 needs at least 15 more lines, the file has 5"},
      {"1\n0\na\nb\nc\n-1\n0\n", "line 6: key count -1 outside 0..10001"},
      {"1\n0\na\nb\nc\n10002\n0\n", "line 6: key count 10002 outside 0..10001"},
      {repeat("#\n", comments) + "x\n0\n", "data\\t.ife: line 200001: layer count \"x\" is not an integer"},
      {"1001\n0\n" + repeat("\n", 5004), "line 1: layer count 1001 needs at least 5005 more lines, the file has 5004"},
      {"2\n0\na\nb\nc\n3\n0\n" + repeat("#\n", comments) + "k\nk\nk\nd\ne",
       "line " + std::to_string(comments + 14) + ": the file ends where the key count belongs"},
  };
  for (auto& c : cases) {
    Parsed p(c.text);
    EXPECT_FALSE(p.ok) << c.text.substr(0, 80);
    EXPECT_NE(p.error.find(c.where), std::string::npos) << "message: " << p.error << "\nwanted: " << c.where;
    // A failed parse must hand back an empty set, even when the error comes after a complete
    // layer, so the caller has nothing left to free.
    EXPECT_EQ(p.set.layers, nullptr);
    EXPECT_EQ(p.set.layerCount, 0);
  }
}

// Key lines missing at the end of the file read as zeros, said once; through
// the debug log when the caller takes no warning.
TEST(IfeParse, MissingLastKeyLinesReadAsZeros) {
  const std::string text = "1\n0\na\nb\nc\n3\n2\n1 2 3\n4 5\n";
  const char* said = "data\\t.ife: line 6: key count 3 but only 2 lines follow; the missing keys read as 0";
  std::string dir = scratch_dir("ife_short"), log_path = dir + "/debug.log";
  sys_log_to(log_path);
  ife_interface set{};
  std::string error, warning;
  // No warning pointer is passed, so the message goes to the debug log. The second parse below
  // passes one and gets the same sentence without the [ife] prefix and the line end.
  bool ok = ife_parse(text, "data\\t.ife", set, error);
  // The log is turned away before the ASSERT, so a failure cannot leave later tests writing to
  // this file.
  sys_log_to("");
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(read_text(log_path), std::string("[ife] ") + said + "\n");
  ASSERT_EQ(set.layerCount, 1);
  const ife_layer& l = set.layers[0];
  ASSERT_EQ(l.keyCount, 3);
  EXPECT_EQ(l.blend, 2);
  EXPECT_EQ(l.keys[0].time, 1);
  EXPECT_EQ(l.keys[0].y, 3.0f);
  EXPECT_EQ(l.keys[1].x, 5.0f);
  const ife_keys& missing = l.keys[2];
  for (float v : {missing.x, missing.y, missing.angle, missing.width, missing.height, missing.red, missing.green,
                  missing.blue, missing.alpha})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(missing.time, 0);
  EXPECT_EQ(missing.ease, 0);
  ife_free(set);
  ife_interface again{};
  ASSERT_TRUE(ife_parse(text, "data\\t.ife", again, error, &warning));
  ife_free(again);
  EXPECT_EQ(warning, said);
  // A layer after the short one misses its key count: that stays an error.
  Parsed two("2\n0\na\nb\nc\n3\n0\n1\nd\ne\nf\n1\n0\n");
  EXPECT_FALSE(two.ok);
  EXPECT_NE(two.error.find("the file ends where the key count belongs"), std::string::npos) << two.error;
  // The lines left are counted without the comments, with the empty lines.
  ife_interface many{};
  EXPECT_TRUE(ife_parse("1\n0\na\nb\nc\n10001\n0\n" + repeat("#\n\n", 10000), "fuzz.ife", many, error, &warning));
  EXPECT_EQ(warning, "fuzz.ife: line 6: key count 10001 but only 10000 lines follow; the missing keys read as 0");
  ife_free(many);
}

// The fuzzer's input: one layer of the most keys, every key line just its
// line feed, with comment lines between them.
TEST(IfeParse, MaximalKeyCountOfEmptyLinesBetweenComments) {
  // Each repeat gives one empty key line and one comment, which makes exactly 10001 key lines, the
  // largest count allowed. The last # has no line feed and must still pass as a comment.
  Parsed p("1\n0\nimage\naux\n# c\naux2\n10001\n0\n" + repeat("\n#\n", IFE_MAX_KEYS) + "#");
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

TEST(IfeParse, EmptySetAndLabelledBlocks) {
  {
    Parsed p("0\n5\n");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.set.layerCount, 0);
    EXPECT_EQ(p.set.spare, 5);
  }
  auto bytes_of = [](const char* label) {
    for (auto& b : SYS_MemByLabel())
      if (b.label == label) return b.size;
    return size_t{0};
  };
  // Other sets may still hold memory, so the sizes are compared as differences. kTwoLayers has 2
  // layers and 2 + 1 = 3 keys.
  size_t layers_before = bytes_of("Interface layers"), keys_before = bytes_of("Animation keys for interface");
  Parsed p(kTwoLayers);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(bytes_of("Interface layers") - layers_before, 2 * sizeof(ife_layer));
  EXPECT_EQ(bytes_of("Animation keys for interface") - keys_before, 3 * sizeof(ife_keys));
  // Freed by hand to look at the totals while p is still alive; the destructor calls ife_free on
  // the same set once more.
  ife_free(p.set);
  EXPECT_EQ(bytes_of("Interface layers"), layers_before);
  EXPECT_EQ(bytes_of("Animation keys for interface"), keys_before);
}

TEST(IfeParse, LongLinesAreCutTo255) {
  std::string name(300, 'n');
  // The 45 characters over the limit are dropped and not carried into the next line, so the aux
  // names and counts after it still read in step.
  Parsed p("1\n0\n" + name + "\n\n\n0\n0\n");
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(std::string(p.set.layers[0].image), std::string(255, 'n'));
}

TEST(IfeWrite, WrittenSetReadsBackTheSame) {
  // A float can need 9 significant digits to come back as the same value, and the comparison below
  // is exact, so values such as 0.1f and 3.3333333f fail if the writer prints too few.
  ife_keys k1[2] = {{0, 512, 384, 0, 0, 1024, 768, 255, 255, 255, 255},
                    {1000, -1.25e-7f, 123.456f, 2, 359.5f, 3.3333333f, 1e10f, 0, 0.1f, 254.9f, 0}};
  ife_keys k2[1] = {{-40, 1, 2, 1, 3, 4, 5, 6, 7, 8, 9}};
  // The three numbers are texture, key count and blend: 0, 2, 4 means two keys and blend 4. The
  // last layer has no keys and a null pointer, which the writer must not follow.
  ife_layer layers[3] = {{"white.tga", "a b", "", 0, 2, 4, k1},
                         {"RT", "", "x", 0, 1, 200, k2},
                         {"empty.tga", "", "", 0, 0, 0, nullptr}};
  ife_interface set{3, -9, layers};
  std::string path = scratch_dir("ife-write") + "/w.ife";
  std::string error;
  ASSERT_TRUE(ife_write(path.c_str(), set, &error)) << error;

  Parsed p(read_text(path), path.c_str());
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.set.layerCount, 3);
  EXPECT_EQ(p.set.spare, -9);
  for (int i = 0; i < 3; i++) {
    const ife_layer& a = layers[i];
    const ife_layer& b = p.set.layers[i];
    EXPECT_STREQ(a.image, b.image);
    EXPECT_STREQ(a.aux1, b.aux1);
    EXPECT_STREQ(a.aux2, b.aux2);
    EXPECT_EQ(a.blend, b.blend);
    // This has to be an ASSERT, since the loop below indexes both key arrays up to a.keyCount.
    ASSERT_EQ(a.keyCount, b.keyCount);
    for (int k = 0; k < a.keyCount; k++) {
      const ife_keys &x = a.keys[k], &y = b.keys[k];
      EXPECT_EQ(x.time, y.time);
      EXPECT_EQ(x.ease, y.ease);
      const float xs[] = {x.x, x.y, x.angle, x.width, x.height, x.red, x.green, x.blue, x.alpha};
      const float ys[] = {y.x, y.y, y.angle, y.width, y.height, y.red, y.green, y.blue, y.alpha};
      for (int f = 0; f < 9; f++) EXPECT_EQ(xs[f], ys[f]) << "layer " << i << " key " << k << " field " << f;
    }
  }
}

TEST(IfeWrite, RefusesWhatTheFormatCannotCarry) {
  ife_keys key = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Written as they stand, the names would read back as something else: #x as a comment, which
  // shifts the lines after it, " a" without its blank, and the broken name as two lines.
  // ife_format must refuse the set and give the reason in error.
  struct {
    const char* what;
    ife_layer layer;
    const char* message;
  } cases[] = {
      {"comment name", {"#x", "", "", 0, 1, 0, &key}, "starts with \"#\""},
      {"blank name", {" a", "", "", 0, 1, 0, &key}, "blanks"},
      {"line break", {"a", "b\nc", "", 0, 1, 0, &key}, "line break"},
      {"negative keys", {"a", "", "", 0, -1, 0, &key}, "key count -1"},
  };
  for (auto& c : cases) {
    ife_interface set{1, 0, &c.layer};
    std::string error;
    EXPECT_EQ(ife_format(set, &error), "") << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  ife_keys bad = key;
  bad.alpha = NAN;
  ife_layer l = {"a", "", "", 0, 1, 0, &bad};
  ife_interface set{1, 0, &l};
  std::string error;
  EXPECT_EQ(ife_format(set, &error), "");
  EXPECT_NE(error.find("not finite"), std::string::npos);
}

// The program stops on a broken file, naming it and the line.
TEST(IfeLoadDeathTest, MissingFileAndNonIntegerStopTheProgram) {
  std::string dir = scratch_dir("ife-death");
  std::string missing = dir + "/missing.ife";
  // EXPECT_EXIT runs the block in a child process, so the exit does not end the test program, and
  // matches the pattern against the child's stderr. The exit codes tell the failures apart: 2 for
  // a file that is not there, 106 for a bad integer, 201 for a count out of range.
  EXPECT_EXIT(
      {
        ife_interface s{};
        ife_load(s, missing.c_str(), "data");
      },
      ::testing::ExitedWithCode(2), "missing\\.ife");
  write_text(dir + "/bad.ife", "1\n0\nimg\n\n\nthree\n0\n");
  std::string bad = dir + "/bad.ife";
  EXPECT_EXIT(
      {
        ife_interface s{};
        ife_load(s, bad.c_str(), "data");
      },
      ::testing::ExitedWithCode(106), "bad\\.ife: line 6: key count \"three\" is not an integer");
  // 5000 is a proper integer, so it gets past the check that stopped the case before and fails on
  // the limit of 1001.
  write_text(dir + "/big.ife", "5000\n0\n");
  std::string big = dir + "/big.ife";
  EXPECT_EXIT(
      {
        ife_interface s{};
        ife_load(s, big.c_str(), "data");
      },
      ::testing::ExitedWithCode(201), "big\\.ife: line 1: layer count 5000");
}
