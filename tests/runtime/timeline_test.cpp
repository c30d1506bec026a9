// The timeline file: column rules, sort, lookup, dispatch, the loader's
// failures and `vantrel timeline`.
#include "runtime/timeline.h"

#include "parts/parts.h"
#include "platform/platform.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <random>
#include <utility>

namespace {

// A line with each text placed at its 1-based column, blanks between.
std::string line_at(std::initializer_list<std::pair<size_t, std::string>> fields) {
  // Columns are 1-based, so a column of 0 is not allowed: col - 1 would wrap round to the largest
  // size_t.
  std::string s;
  for (auto& [col, text] : fields) {
    // Pads only when the line is still short of the column. After a six-character text at column
    // 10 the size is 15, so a text at 16 follows directly and one at 17 gets one blank before it.
    if (s.size() < col - 1) s.resize(col - 1, ' ');
    // replace() cuts its count at the end of the string and appends the rest of the text, so a
    // field may overwrite earlier characters or extend the line.
    s.replace(col - 1, text.size(), text);
  }
  return s;
}

// A well-formed entry line, numbers right-aligned in their columns.
std::string entry_line(int start, int part, int origin, const char* p1 = "1.0", const char* p2 = "0") {
  char buf[128];
  // The widths put start in columns 10-15, part in 17-18, origin in 20-26, param1 in 28-35 and
  // param2 in 37-43, with a blank after each. They are minimum widths: a start of seven characters
  // would push every later field one column right.
  std::snprintf(buf, sizeof buf, "%-9s%6d %2d %7d %8s %7s", "label", start, part, origin, p1, p2);
  return buf;
}

// Loads through a real file, after which the tests read the globals timeline and timeline_count.
// There is no result to check, because a failed load ends the process, as the death tests below
// show.
std::string load_text(const std::string& name, const std::string& text) {
  std::string path = scratch_dir("timeline") + "/" + name;
  write_text(path, text);
  timeline_load(path.c_str());
  return path;
}

// ---------------------------------------------------------------------------
// One line, one expectation: how the fixed columns read.

struct ColumnCase {
  const char* what;
  std::string line;
  // Whether the line yields an entry at all; the values below are compared only when it does.
  bool entry;
  int32_t start, part, origin;
  float p1, p2;
};

std::vector<ColumnCase> column_cases() {
  return {
      {"digit in 17, blank in 18: part 0, skipped", line_at({{10, "   100"}, {17, "5 "}}), false, 0, 0, 0, 0, 0},
      {"blank in 17, digit in 18: part 5", line_at({{10, "   100"}, {17, " 5"}}), true, 100, 5, 0, 0, 0},
      {"16 characters never reach the part field", line_at({{10, "   100"}, {16, "5"}}), false, 0, 0, 0, 0, 0},
      {"17 characters: a one-column part field", line_at({{10, "   100"}, {17, "5"}}), true, 100, 5, 0, 0, 0},
      {"comment", line_at({{1, "#"}, {10, "   100"}, {17, " 5"}}), false, 0, 0, 0, 0, 0},
      {"empty line", "", false, 0, 0, 0, 0, 0},
      {"negative part", line_at({{10, "   100"}, {17, "-3"}}), false, 0, 0, 0, 0, 0},
      {"label and separators are not read", line_at({{1, "INTRO>>>>"}, {10, "  2000"}, {16, "|"}, {17, "12"},
                                                     {19, "|"}, {20, "   1500"}, {27, "|"}, {28, "     2.5"}}),
       true, 2000, 12, 1500, 2.5f, 0},
      {"signs in integer fields", line_at({{10, "  -042"}, {17, "+7"}, {20, "    -00"}}), true, -42, 7, 0, 0, 0},
      {"trailing blank makes a field 0", line_at({{10, "  100 "}, {17, " 5"}, {20, "   15 "}}), true, 0, 5, 0, 0, 0},
      {"real in an integer field reads 0", line_at({{10, " 100.0"}, {17, " 5"}, {20, "    1.5"}}), true, 0, 5, 0, 0,
       0},
      {"exponents", line_at({{10, "     1"}, {17, " 6"}, {28, "  2.5E+2"}, {37, " 1.5e-3"}}), true, 1, 6, 0, 250.0f,
       0.0015f},
      {"exponent without point", line_at({{10, "     1"}, {17, " 6"}, {28, "    -3e2"}, {37, "    1E0"}}), true, 1, 6, 0,
       -300.0f, 1.0f},
      {"malformed reals read 0", line_at({{10, "     1"}, {17, " 6"}, {28, "      .5"}, {37, "     5."}}), true, 1, 6,
       0, 0, 0},
      {"more malformed reals", line_at({{10, "     1"}, {17, " 6"}, {28, "     1e+"}, {37, "  1.5 x"}}), true, 1, 6,
       0, 0, 0},
      {"a real a Single cannot hold reads 0", line_at({{10, "     1"}, {17, " 6"}, {28, "   1e300"}, {37, "  -7.25"}}),
       true, 1, 6, 0, 0, -7.25f},
      {"a field the line ends in is shorter", line_at({{10, "     1"}, {17, " 6"}, {28, "    1.25"}, {37, " 3"}}), true,
       1, 6, 0, 1.25f, 3.0f},
      {"leading blanks before the sign", line_at({{10, "   +10"}, {17, " 6"}, {28, "   +0.75"}}), true, 10, 6, 0,
       0.75f, 0},
  };
}

TEST(TimelineColumns, EachLineReadsAsItsColumnsSay) {
  for (const ColumnCase& c : column_cases()) {
    SCOPED_TRACE(c.what);
    auto v = timeline_parse(c.line + "\n");
    // This has to be an ASSERT: the lines below read v[0], which does not exist if the line was
    // skipped.
    ASSERT_EQ(v.size(), c.entry ? 1u : 0u);
    if (!c.entry) continue;
    EXPECT_EQ(v[0].start, c.start);
    EXPECT_EQ(v[0].part, c.part);
    EXPECT_EQ(v[0].origin, c.origin);
    EXPECT_FLOAT_EQ(v[0].param1, c.p1);
    EXPECT_FLOAT_EQ(v[0].param2, c.p2);
  }
}

// The six reals begin at columns 28, 37, 45, 53, 61 and 69. The last one fills 69-75, so the
// remark at 76 touches it without a blank and would spoil the number if the field were read any
// wider.
TEST(TimelineColumns, AllSixParamsAndNegativeZero) {
  std::string line = line_at({{10, "   480"}, {17, "16"}, {20, "   -480"}, {28, "      -0"}, {37, "   -0.0"},
                              {45, "  1.5E1"}, {53, "     -2"}, {61, "  1e-30"}, {69, " 123456"}, {76, "remark 9.9"}});
  // CR LF line ends: the CR is not part of the last field.
  auto v = timeline_parse(line + "\r\n");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].origin, -480);
  // -0.0f compares equal to 0.0f, so this line cannot see the sign; the signbit checks after it
  // do.
  EXPECT_EQ(v[0].param1, 0.0f);
  EXPECT_TRUE(std::signbit(v[0].param1));
  EXPECT_TRUE(std::signbit(v[0].param2));
  EXPECT_FLOAT_EQ(v[0].param3, 15.0f);
  EXPECT_FLOAT_EQ(v[0].param4, -2.0f);
  EXPECT_FLOAT_EQ(v[0].param5, 1e-30f);
  EXPECT_FLOAT_EQ(v[0].param6, 123456.0f);
}

TEST(TimelineColumns, OnlyTheFirst255CharactersOfALineCount) {
  // The tail of a 300-character line looks like an entry of its own; it must
  // be skipped with the rest of that line, not read as a line.
  std::string tail = entry_line(7000, 9, 0);
  std::string long_line = entry_line(100, 5, 0, "2.0");
  // The entry is 43 characters long and the dots fill it up to 255, so the tail starts at
  // character 256. A reader that cut the line there and went on reading would find a well-formed
  // entry with start 7000 and part 9.
  long_line.resize(255, '.');
  long_line += tail;
  long_line.resize(300, '.');
  std::string text = long_line + "\n" + entry_line(200, 8, 0) + "\n" + entry_line(300, 6, 0) + "\n";
  auto v = timeline_parse(text);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].start, 100);
  EXPECT_FLOAT_EQ(v[0].param1, 2.0f);
  EXPECT_EQ(v[1].start, 200);
  EXPECT_EQ(v[2].start, 300);
  for (auto& e : v) EXPECT_NE(e.start, 7000);
}

TEST(TimelineSort, OutOfOrderEntriesAreSortedAndEqualStartsKeepFileOrder) {
  std::string text = "# start order is not file order\n" + entry_line(3000, 7, 3000) + "\n" +
                     entry_line(1000, 5, 1000, "1") + "\n" + entry_line(2000, 6, 2000) + "\n" +
                     entry_line(1000, 8, 1000, "2") + "\n" + entry_line(-500, 9, 0) + "\n";
  auto v = timeline_parse(text);
  ASSERT_EQ(v.size(), 5u);
  // The expected order with its parts is -500 (9), 1000 (5), 1000 (8), 2000 (6), 3000 (7).
  int32_t starts[] = {-500, 1000, 1000, 2000, 3000};
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(v[i].start, starts[i]);
  // The two entries at 1000 in file order.
  EXPECT_EQ(v[1].part, 5);
  EXPECT_EQ(v[2].part, 8);
}

// The order the file format prescribes, done the prescribed way: count
// passes, swapping neighbours only when the left start is strictly greater.
// (The sort was once these passes: quadratic, so fuzzing found a timeline of
// 40000 lines that took longer than its 5 s limit.)
void neighbour_passes(std::vector<TTimeLine>& e) {
  const size_t n = e.size();
  // As many passes as entries are enough, since each pass carries the largest start not yet in
  // place to its final position. The inner test is written i + 1 < n because n - 1 would wrap for
  // an empty vector.
  for (size_t pass = 0; pass < n; pass++)
    for (size_t i = 0; i + 1 < n; i++)
      if (e[i].start > e[i + 1].start) std::swap(e[i], e[i + 1]);
}

TEST(TimelineSort, MatchesTheNeighbourPassesOnRandomTimelines) {
  // The fixed seed makes every run draw the same timelines, so a failing round can be repeated.
  std::mt19937 rng(2006);
  for (int round = 0; round < 20; round++) {
    // Few distinct starts, so that many entries share one and their file
    // order (kept in origin) is what tells the sorts apart.
    const int n = 1 + static_cast<int>(rng() % 400);
    std::string text;
    std::vector<TTimeLine> want;
    for (int i = 0; i < n; i++) {
      // Nine possible starts, from -2000 to 6000 in steps of 1000, shared by up to 400 entries.
      int start = static_cast<int>(rng() % 9) * 1000 - 2000;
      // The part stays within 1 to 16, because a line with part 0 would be skipped and the two
      // lists would differ in length. Every third line ends in CR LF, so both line ends occur in
      // one file.
      text += entry_line(start, 1 + static_cast<int>(rng() % 16), i) + (i % 3 ? "\n" : "\r\n");
      // The part is left 0 here because only start and origin are compared.
      want.push_back(TTimeLine{start, 0, i, 0, 0, 0, 0, 0, 0});
    }
    neighbour_passes(want);
    std::vector<TTimeLine> got = timeline_parse(text);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
      ASSERT_EQ(got[i].start, want[i].start) << "round " << round << ", entry " << i;
      // The origin is the line's index and so unique within a round; it shows which of several
      // equal starts came first.
      ASSERT_EQ(got[i].origin, want[i].origin) << "round " << round << ", entry " << i;
    }
  }
}

// The fuzzer's case: 40000 entries in falling order, in pairs of equal starts.
TEST(TimelineSort, LongTimelineInFallingOrder) {
  const int n = 40000;
  std::string text;
  for (int i = 0; i < n; i++) text += entry_line((n - i) / 2, 1, i) + "\n";
  std::vector<TTimeLine> v = timeline_parse(text);
  ASSERT_EQ(v.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    // Each entry still carries its own line's start (origin is the line's index).
    const int start = v[i].start, origin = v[i].origin;
    ASSERT_EQ(start, (n - origin) / 2) << i;
    if (i > 0) {
      ASSERT_LE(v[i - 1].start, start) << i;
      if (v[i - 1].start == start) {
        // Strictly less also rules out an entry that appears twice, since equal starts lie side by
        // side.
        ASSERT_LT(v[i - 1].origin, origin) << i; // file order kept
      }
    }
  }
  EXPECT_EQ(v.front().start, 0);
  EXPECT_EQ(v.back().start, n / 2);
}

// ---------------------------------------------------------------------------
// Load and lookup through the real file path.

TEST(TimelineLookup, KeysAtAndAroundEachStart) {
  // Sorted, the file becomes part 5 at 1000, part 6 at 2000, part 9 at 2000 and part 7 at 3000,
  // with the end marker after them at index 4.
  load_text("lookup.cfg", "#  label   start pt  origin   param1\n" + entry_line(3000, 7, 3000) + "\n" +
                              entry_line(1000, 5, 1000) + "\n" + entry_line(2000, 6, 2000) + "\n" +
                              entry_line(2000, 9, 2000) + "\n");
  ASSERT_EQ(timeline_count, 4);
  EXPECT_EQ(timeline[4].start, TIMELINE_END_MARKER);
  struct {
    int32_t key;
    int32_t part; // 0: no entry
  } cases[] = {{-100000, 0}, {999, 0},  {1000, 5},  {1999, 5},  {2000, 9},
               {2500, 9},    {2999, 9}, {3000, 7},  {50000, 7}, {TIMELINE_END_MARKER - 1, 7}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The lookup gives the index of the last entry whose start is not above the key, or -1 before
    // the first start. Key 1999 still gives part 5, while key 2000 goes past part 6 to part 9.
    int32_t i = timeline_lookup(c.key);
    if (c.part == 0) {
      EXPECT_EQ(i, -1);
    } else {
      ASSERT_GE(i, 0);
      EXPECT_EQ(timeline[i].part, c.part);
    }
  }
  // The first of the two entries at 2000 is never current.
  for (int32_t key = -10; key < 4000; key++) {
    int32_t i = timeline_lookup(key);
    if (i >= 0) {
      EXPECT_NE(timeline[i].part, 6) << key;
    }
  }
}

TEST(TimelineLoad, ArrayIsALabelledBlockWithTheEndMarker) {
  // The last line has no line end and must still count as an entry.
  load_text("three.cfg", entry_line(0, 1, 0) + "\n" + entry_line(10, 2, 0) + "\n" + entry_line(20, 3, 0));
  ASSERT_EQ(timeline_count, 3);
  EXPECT_EQ(timeline[3].start, TIMELINE_END_MARKER);
  bool found = false;
  // The block holds four records for three entries, because the end marker takes one of its own.
  for (auto& b : SYS_MemList())
    if (b.label == "Timeline entries" && b.size == 4 * sizeof(TTimeLine)) found = true;
  EXPECT_TRUE(found);
}

TEST(TimelineLoad, NoEntriesMeansNothingIsEverCurrent) {
  // A comment, an empty line and a nine-character line that ends before the start column: none of
  // them makes an entry.
  load_text("empty.cfg", "# nothing\n\n  label  \n");
  EXPECT_EQ(timeline_count, 0);
  EXPECT_EQ(timeline[0].start, TIMELINE_END_MARKER);
  EXPECT_EQ(timeline_lookup(0), -1);
  // The end marker is not an entry, so even a key equal to its start finds nothing.
  EXPECT_EQ(timeline_lookup(TIMELINE_END_MARKER), -1);
}

TEST(TimelineLoad, BackslashesInTheNameAreOpenedAsSlashes) {
  std::string dir = scratch_dir("timeline_bs");
  write_text(dir + "/timeline.cfg", entry_line(5, 5, 5) + "\n");
  // Only the last separator is a backslash. The file was written under the name with a slash, so
  // the load finds it only if the backslash is converted.
  std::string name = dir + "\\timeline.cfg";
  timeline_load(name.c_str());
  ASSERT_EQ(timeline_count, 1);
  EXPECT_EQ(timeline[0].origin, 5);
}

TEST(TimelineLoadDeathTest, MissingFileStopsTheProgramNamingIt) {
  // In this style the child process starts the test program anew and runs this test from its
  // beginning, instead of going on from a fork of a process that may hold threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dot between folder and file name matches either separator, so the message may show the
  // name as given or as converted.
  EXPECT_EXIT(timeline_load("nowhere\\timeline.cfg"), testing::ExitedWithCode(2),
              "File not found.*nowhere.timeline\\.cfg");
}

TEST(TimelineLoadDeathTest, UnreadableFileStopsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A folder opens but cannot be read.
  std::string dir = scratch_dir("timeline_dir") + "/timeline.cfg";
  std::filesystem::create_directories(dir);
  // Exit code 100 tells a failed read from a file that is not there, which ends with 2.
  EXPECT_EXIT(timeline_load(dir.c_str()), testing::ExitedWithCode(100), "Disk read error.*timeline\\.cfg");
}

// ---------------------------------------------------------------------------
// Dispatch

struct Call {
  int id;
  float sync;
  int32_t origin;
  float p[6];
};
// Filled by record() and shared by the dispatch tests, which clear it before the dispatches they
// count.
std::vector<Call> g_calls;

// A routine is not told its part number in its arguments, so each table slot gets its own instance
// with the number built in as ID.
template <int ID>
void record(const PartFrame& frame, int32_t origin, float a, float b, float c, float d, float e, float f) {
  g_calls.push_back({ID, frame.sync_time, origin, {a, b, c, d, e, f}});
}

// The fold assigns record<0> to slot 0, record<1> to slot 1 and so on for each number in the
// sequence.
template <int... IDS> void install(std::integer_sequence<int, IDS...>) {
  ((part_routines[IDS] = record<IDS>), ...);
}

TEST(TimelineDispatch, IdsOneToSixteenExceptFourCallTheirRoutine) {
  // part_routines is a global table, so its routines are kept here and copied back at the end of
  // the test.
  PartRoutine saved[17];
  std::copy(std::begin(part_routines), std::end(part_routines), saved);
  // Slots 0 and 4 get a recorder too. When ids 0 and 4 then record no call, it is the dispatcher
  // that declined them and not an empty slot.
  install(std::make_integer_sequence<int, 17>{});
  for (int id = -1; id <= 17; id++) {
    g_calls.clear();
    // The six parameters all differ and the origin changes with the id, so arguments passed in the
    // wrong order or taken from another entry would show.
    TTimeLine e{1000, id, 900 + id, 1.5f, -2, 3, 4, 5, 6.25f};
    part_dispatch(e, PartFrame{1234.5f});
    bool expected = id >= 1 && id <= 16 && id != 4;
    SCOPED_TRACE(id);
    ASSERT_EQ(g_calls.size(), expected ? 1u : 0u);
    if (!expected) continue;
    EXPECT_EQ(g_calls[0].id, id);
    EXPECT_EQ(g_calls[0].sync, 1234.5f);
    EXPECT_EQ(g_calls[0].origin, 900 + id);
    float want[6] = {1.5f, -2, 3, 4, 5, 6.25f};
    for (int k = 0; k < 6; k++) EXPECT_EQ(g_calls[0].p[k], want[k]);
  }
  // A missing routine is skipped, not called.
  part_routines[7] = nullptr;
  g_calls.clear();
  part_dispatch(TTimeLine{0, 7, 0, 0, 0, 0, 0, 0, 0}, PartFrame{});
  EXPECT_TRUE(g_calls.empty());
  std::copy(std::begin(saved), std::end(saved), part_routines);
}

TEST(TimelineDispatch, KeyBeforeTheFirstStartDispatchesNothing) {
  PartRoutine saved[17];
  std::copy(std::begin(part_routines), std::end(part_routines), saved);
  install(std::make_integer_sequence<int, 17>{});
  load_text("first.cfg", entry_line(500, 5, 500) + "\n");
  g_calls.clear();
  // Keys 0 and 499 lie before the only start and look up as -1, which must not be used as an
  // index. Key 500 is the start itself and gives the one call.
  for (int32_t key : {0, 499, 500}) {
    int32_t i = timeline_lookup(key);
    if (i >= 0) part_dispatch(timeline[i], PartFrame{static_cast<float>(key)});
  }
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].origin, 500);
  std::copy(std::begin(saved), std::end(saved), part_routines);
}

// ---------------------------------------------------------------------------
// vantrel timeline

TEST(VantrelTimeline, PrintsTheSortedEntriesAsJson) {
  std::string path = scratch_dir("vantrel_timeline") + "/t.cfg";
  write_text(path, "# two entries\n" + entry_line(2000, 6, 1900, "0.5", "-1e-2") + "\n" +
                       entry_line(1000, 5, 1000, "3") + "\n");
  // The separate program is run on the file, so its own output is tested rather than the parser
  // called directly.
  RunResult r = run_program(build_dir() + "/vantrel", {"timeline", path}, {});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  auto j = nlohmann::json::parse(r.output);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["start"], 1000);
  EXPECT_EQ(j[0]["part"], 5);
  EXPECT_EQ(j[0]["param1"], 3.0);
  EXPECT_EQ(j[1]["start"], 2000);
  EXPECT_EQ(j[1]["origin"], 1900);
  EXPECT_EQ(j[1]["param1"], 0.5);
  // -0.01 has no exact binary form, so it is compared as a float with tolerance; 0.5 and 3 are
  // exact.
  EXPECT_FLOAT_EQ(j[1]["param2"].get<float>(), -0.01f);
  // The entry lines end at column 43, before param3 begins at 45, and fields the line never
  // reaches are printed as 0.
  for (auto& k : {"param3", "param4", "param5", "param6"}) EXPECT_EQ(j[1][k], 0.0);
}

TEST(VantrelTimeline, MissingFileIsRefused) {
  RunResult r = run_program(build_dir() + "/vantrel", {"timeline", "/nonexistent/timeline.cfg"}, {});
  // The tool refuses with exit code 1, unlike timeline_load(), which stops its program with 2.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("/nonexistent/timeline.cfg"), std::string::npos) << r.output;
}

} // namespace
