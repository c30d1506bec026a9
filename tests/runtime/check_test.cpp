// The data-folder check: our data passes, and each crafted fault is named.
#include "TL/tl_decode.h"
#include "platform/platform.h"
#include "runtime/datacheck.h"
#include "scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

// Runs data_check on the built data folder, which must come back empty, and then on copies with
// one fault each, where it must name the faulty file. linked_data makes a copy, a fault's function
// breaks one file in it, data_check returns the problems, and reported looks for the expected one
// while listing prints them all when an expectation fails. Further tests feed the timeline and
// glyph checks directly, compare the loading table's entries with each other, and run vantrel for
// its exit codes. The image check goes through the hook data_decode_image, which a global test
// environment fills before the first test.
std::string data_dir() { return build_dir() + "/data"; }

// Only success or failure counts here, so the decoded bitmap is freed at once; on a null result
// the reason is left in error.
bool decode_direct(const std::string& path, std::string& error) {
  txBitmap* b = tl_load_file(path.c_str(), error);
  if (!b) return false;
  tl_free(&b);
  return true;
}

// The checks decode with the TL decoders, as vantrel does.
struct DirectDecoding : ::testing::Environment {
  void SetUp() override { data_decode_image = decode_direct; }
};
// The call has to run during static initialisation, before the tests start, and the variable
// exists to make that happen. googletest takes ownership of the environment, so nothing here
// deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new DirectDecoding);

// The data folder as hard links (cheap); a file to be broken is removed
// first and written anew, so the originals are never touched.
std::string linked_data(const std::string& name) {
  std::string dir = scratch_dir("check_" + name);
  std::error_code ec;
  fs::copy(data_dir(), dir, fs::copy_options::create_hard_links | fs::copy_options::recursive, ec);
  // Hard links cannot cross file systems, so real copies are the fallback. overwrite_existing
  // accepts files that are already there, and without an error_code this call throws if it fails
  // as well.
  if (ec) fs::copy(data_dir(), dir, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  return dir;
}

void replace(const std::string& dir, const std::string& name, const std::string& text) {
  // Removing drops only this folder's name for the file. Writing straight into a hard link would
  // change the original and with it the data of the other tests.
  fs::remove(dir + "/" + name);
  write_text(dir + "/" + name, text);
}

bool reported(const std::vector<DataProblem>& problems, const std::string& file, const std::string& part,
              int line = -1) {
  for (const DataProblem& p : problems)
    if (p.file == file && p.what.find(part) != std::string::npos && (line < 0 || p.line == line)) return true;
  return false;
}

std::string listing(const std::vector<DataProblem>& problems) {
  std::string s;
  for (const auto& p : problems) s += data_problem_text(p) + "\n";
  return s;
}

// Line number (1-based) of the first line starting with prefix.
int line_of(const std::string& text, const std::string& prefix) {
  // n counts the line that starts at pos. In "a\nb" the prefix "b" fails at pos 0, the newline at
  // 1 moves pos to 2 and n to 2, and 2 is returned. No match gives -1, which callers have to rule
  // out.
  int n = 1;
  for (size_t pos = 0; pos < text.size(); n++) {
    if (text.compare(pos, prefix.size(), prefix) == 0) return n;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return -1;
}

} // namespace

TEST(DataCheck, OurDataHasNoProblem) {
  std::vector<DataProblem> problems = data_check(data_dir());
  EXPECT_TRUE(problems.empty()) << listing(problems);
}

// The one loading table the loading sequence, live reload and the check
// walk: what each of them relies on.
TEST(DataCheck, LoadingTableIsConsistent) {
  const std::vector<DataAsset>& table = data_assets();
  ASSERT_FALSE(table.empty());
  // The loading screen draws its own layer set from the first step on.
  EXPECT_EQ(table[0].kind, DataAsset::Layers);
  EXPECT_EQ(data_base_name(table[0].file), "loading.ife");
  std::set<std::string> names;
  std::set<const VTL_SCENE*> scenes;
  for (const DataAsset& a : table) {
    // Reload finds an entry by its name in the folder: one entry each.
    EXPECT_TRUE(names.insert(data_base_name(a.file)).second) << a.file;
    // The comparison works both ways: an entry has the pointer that belongs to its kind, and the
    // pointers of the other kinds are null.
    EXPECT_EQ(a.layers != nullptr, a.kind == DataAsset::Layers) << a.file;
    EXPECT_EQ(a.scene != nullptr, a.kind == DataAsset::Scene) << a.file;
    EXPECT_EQ(a.texture != nullptr, a.kind == DataAsset::Texture) << a.file;
    // Collected in a pass of its own, so that the camera test below does not depend on whether the
    // lender stands before or after the borrower.
    if (a.scene) scenes.insert(a.scene);
  }
  for (const DataAsset& a : table) {
    if (a.burst_object >= 0) {
      // Data that passes the check has the emitter the loader switches.
      int32_t need = 0;
      // need stays 0 when no entry names this scene, and the expectation then fails. burst_object
      // is an index, so index 2 takes at least 3 objects.
      for (const DataObjectNeed& n : data_object_needs())
        if (data_base_name(a.file) == n.scene) need = n.objects;
      EXPECT_GT(need, a.burst_object) << a.file;
    }
    if (a.camera_from) {
      // Lent by a scene of the table that owns its camera.
      EXPECT_TRUE(scenes.count(a.camera_from)) << a.file;
      // Borrowing goes one step deep: the entry that lends its camera must not borrow one itself.
      for (const DataAsset& b : table) {
        if (b.scene == a.camera_from) {
          EXPECT_EQ(b.camera_from, nullptr) << a.file << " borrows from " << b.file;
        }
      }
    }
  }
}

TEST(DataCheck, EachCraftedFaultIsReported) {
  // A texture the first scene names.
  std::vector<DataProblem> none;
  // The texture name is read from the scene rather than written here, so the test follows the data
  // when the scene changes. Problems found on the way go into none and are ignored.
  std::vector<std::string> part1_textures;
  data_check_scene_file(data_dir(), "part1.vtl", true, none, &part1_textures);
  ASSERT_FALSE(part1_textures.empty());
  const std::string texture = part1_textures[0];

  // name labels the trace and the scratch folder, so it must differ between faults. make breaks
  // the folder it is given; file, part and line describe the problem that has to come back.
  struct Fault {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string file, part;
    int line;
  };
  std::string timeline = read_text(data_dir() + "/timeline.cfg");
  // The expected line is looked up, so entries may be added above bar2 without breaking the test.
  int bar2 = line_of(timeline, "bar2       8000");
  ASSERT_GT(bar2, 0);
  std::string layers = read_text(data_dir() + "/part1.ife");
  std::string music = read_text(data_dir() + "/music.ogg");
  const std::string key_count = "\n-\n5\n2\n";
  // The layer_line fault replaces this text, and std::string::replace throws when given the npos
  // of a failed find.
  ASSERT_NE(layers.find(key_count), std::string::npos);

  // The functions capture the strings above by reference and run in the loop below, while those
  // are still alive. A missing texture is expected under the scene that names it, not under its
  // own name.
  const Fault faults[] = {
      {"texture", [&](const std::string& d) { fs::remove(d + "/" + texture); }, "part1.vtl", texture + " is missing", 0},
      {"poster", [&](const std::string& d) { fs::remove(d + "/poster3.tga"); }, "poster3.tga", "loading table", 0},
      {"layer_line",
       [&](const std::string& d) {
         std::string t = layers;
         t.replace(t.find(key_count), key_count.size(), "\n-\nfive\n2\n");
         replace(d, "part1.ife", t);
       },
       "part1.ife", "part1.ife", 0},
      {"scene_objects",
       [&](const std::string& d) {
         VTL_SCENE s{};
         // A failed ASSERT leaves only this function. The loop still goes on to data_check with
         // the folder as it stands.
         ASSERT_TRUE(vtl_loadscenefile(s, (data_dir() + "/kockak.vtl").c_str()));
         int32_t all = s.objectcount;
         s.objectcount = 10; // the writer writes what the count says
         fs::remove(d + "/kockak.vtl");
         EXPECT_TRUE(vtl_writescene(s, (d + "/kockak.vtl").c_str()));
         // The full count goes back before the scene is freed, so vtl_freescene sees it as it was
         // loaded.
         s.objectcount = all;
         vtl_freescene(s);
       },
       "kockak.vtl", "has 10 objects, needs 25", 0},
      {"off_bar",
       [&](const std::string& d) {
         std::string t = timeline;
         // Both texts are 15 characters long, so the columns after them stay in place.
         t.replace(t.find("bar2       8000"), 15, "bar2       9000");
         replace(d, "timeline.cfg", t);
       },
       "timeline.cfg", "off the bar line", bar2},
      {"glyphs", [&](const std::string& d) { replace(d, "fonts.dat", "short"); }, "fonts.dat", "", 0},
      {"image_bytes", [&](const std::string& d) { replace(d, "upper.tga", "not an image"); }, "upper.tga", "does not decode", 0},
      {"missing_scene", [&](const std::string& d) { fs::remove(d + "/part6.vtl"); }, "part6.vtl", "missing", 0},
      {"short_layers",
       [&](const std::string& d) {
         // The last key line cut off: it reads as zeros, and that is said.
         std::string t = layers.substr(0, layers.rfind('\n', layers.size() - 2) + 1);
         // The search for the newline starts before the final one: "a\nb\n" has size 4, rfind from
         // 2 finds index 1, and "a\n" is kept.
         replace(d, "part1.ife", t);
       },
       "part1.ife", "key count 4 but only 3 lines follow; the missing keys read as 0", 0},
      {"music_missing", [&](const std::string& d) { fs::remove(d + "/music.ogg"); }, "music.ogg", "missing", 0},
      {"music_cut", [&](const std::string& d) { replace(d, "music.ogg", music.substr(0, 60000)); }, "music.ogg",
       "shorter than the 265.00 s the timeline plays", 0},
      {"music_not_vorbis", [&](const std::string& d) { replace(d, "music.ogg", "OggS" + std::string(5000, 'x')); },
       "music.ogg", "does not decode: not an Ogg Vorbis stream", 0},
      {"music_damaged",
       [&](const std::string& d) {
         std::string t = music;
         // As many bytes go in as come out, so the file keeps its length and only its middle is
         // damaged. The expected text ends in "at 13" and leaves the following digits open.
         t.replace(t.size() / 2, 20000, std::string(20000, 'x'));
         replace(d, "music.ogg", t);
       },
       "music.ogg", "does not decode: a gap in the data at 13", 0},
      {"music_mono",
       [&](const std::string& d) {
         fs::remove(d + "/music.ogg");
         // 270 s is longer than the 265 s the timeline plays, so the length gives no complaint and
         // the rate and channel count are what is reported.
         ASSERT_EQ(std::system(("sox -q -n -r 22050 -c 1 " + d + "/music.ogg synth 270 sine 440").c_str()), 0);
       },
       "music.ogg", "does not decode: 22050 Hz, 1 channel(s)", 0},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    // A fresh folder for each fault, so that no earlier damage adds to the problems counted below.
    std::string dir = linked_data(f.name);
    f.make(dir);
    std::vector<DataProblem> problems = data_check(dir);
    EXPECT_TRUE(reported(problems, f.file, f.part, f.line)) << listing(problems);
    // One fault, not a cascade: at most the faulty file and its namers.
    EXPECT_LE(problems.size(), 2u) << listing(problems);
  }
}

TEST(DataCheck, TimelineLinesTable) {
  struct Case {
    const char* line;
    const char* problem; // nullptr: none
  };
  // Bars lie 4000 apart, so 4001 misses the line while 0 and 4000 are on it. The last case holds
  // 4001 as well, but in a comment, which is skipped.
  const Case cases[] = {
      {"bar0          0  1       0       80       0       0       0       0       0", nullptr},
      {"bar0       4001  1       0       80       0       0       0       0       0", "off the bar line"},
      {"bar0       4000  4       0       80       0       0       0       0       0", "has no routine"},
      {"bar0       40x0  1       0       80       0       0       0       0       0", "malformed line"},
      {"bar0       4000  1     1x0       80       0       0       0       0       0", "malformed line"},
      {"just some words", "malformed line"},
      {"# a comment at 4001", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<DataProblem> out;
    // A sound entry after it, so the file never lacks entries.
    data_check_timeline(std::string(c.line) + "\r\nbar9      36000  2       0       80       0       0       0       0       0\n",
                        "t.cfg", out);
    if (!c.problem) {
      EXPECT_TRUE(out.empty()) << c.line << "\n" << listing(out);
    } else {
      // Exactly one problem, so the line ended by "\r\n" and the one ended by "\n" are both read
      // without a complaint of their own.
      ASSERT_EQ(out.size(), 1u) << c.line << "\n" << listing(out);
      EXPECT_EQ(out[0].line, 1);
      EXPECT_NE(out[0].what.find(c.problem), std::string::npos) << out[0].what;
    }
  }
  std::vector<DataProblem> out;
  data_check_timeline("# nothing\n", "t.cfg", out);
  EXPECT_TRUE(reported(out, "t.cfg", "no timeline entries"));
}

TEST(DataCheck, GlyphSet) {
  for (char c : std::string("az09.,'-!? _")) EXPECT_TRUE(data_glyph_allowed(c)) << c;
  // "\x80" is negative where char is signed, so this also covers a byte outside ASCII.
  for (char c : std::string("AZ:;\"/()\t\x80")) EXPECT_FALSE(data_glyph_allowed(c)) << c;
}

TEST(DataCheck, VantrelExitCodes) {
  std::string vantrel = build_dir() + "/vantrel";
  RunResult ok = run_program(vantrel, {"check", data_dir()}, {});
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("\"problems\": []"), std::string::npos) << ok.output;
  std::string dir = linked_data("vantrel");
  fs::remove(dir + "/upper.tga");
  RunResult bad = run_program(vantrel, {"check", dir}, {});
  EXPECT_EQ(bad.exit_code, 1) << bad.output;
  EXPECT_NE(bad.output.find("upper.tga"), std::string::npos) << bad.output;
  // Exit code 2 means the check could not run, here for want of a folder argument and below for a
  // folder that does not exist; 1 means it ran and found problems.
  EXPECT_EQ(run_program(vantrel, {"check"}, {}).exit_code, 2);
  EXPECT_EQ(run_program(vantrel, {"check", dir + "/nothing-here"}, {}).exit_code, 2);
}
