// The generated pictures in build/data, read back with the real loaders.
#include "layers.h"
#include "pictures.h"
#include "pixfont.h"
#include "scenebuild.h"
#include "timeline_gen.h"

#include "TL/tl_decode.h"
#include "interface/interface.h"
#include "music/arrangement.h"
#include "parts/font.h"
#include "parts/text.h"
#include "platform/platform.h"
#include "runtime/datacheck.h"
#include "runtime/timeline.h"
#include "scene/scene.h"
#include "textures/textures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string data_dir() { return build_dir() + "/data"; }
std::string data_file(const std::string& name) { return data_dir() + "/" + name; }

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs body with the debug log going to a scratch file; returns what it wrote.
template <typename F> std::string logged(const std::string& name, F body) {
  std::string path = scratch_dir("pictures_log") + "/" + name + ".log";
  sys_log_to(path);
  body();
  sys_log_flush();
  sys_log_to("");
  return read_text(path);
}

// A loaded scene, freed at the end of the test.
struct LoadedScene {
  VTL_SCENE s{};
  VTL_LOADREPORT report;
  std::string log;
  explicit LoadedScene(const std::string& name) {
    log = logged("scene_" + name, [&] { vtl_loadscenefile(s, data_file(name + ".vtl").c_str(), &report); });
  }
  ~LoadedScene() { vtl_freescene(s); }
  const VTL_OBJECT& obj(int i) const { return s.objects[i]; }
};

struct ParsedLayers {
  ife_interface set{};
  bool ok = false;
  std::string error;
  explicit ParsedLayers(const std::string& name) {
    ok = ife_parse(read_text(data_file(name + ".ife")), (name + ".ife").c_str(), set, error);
  }
  ~ParsedLayers() { ife_free(set); }
};

bool exists_in_data(const std::string& name) { return fs::exists(data_file(name)); }

} // namespace

// --- the glyphs ---------------------------------------------------------

TEST(PixelFont, ArtMatchesTheGlyphTableWidths) {
  font_init_table();
  for (int g = 0; g < PF_GLYPHS; ++g) {
    EXPECT_EQ(pf_width[g], font_table[g].last - font_table[g].first + 1) << "glyph " << g;
    bool ink = false;
    for (int r = 0; r < PF_ART_ROWS; ++r)
      for (int c = 0; c < pf_width[g]; ++c) ink |= pf_ink(g, c, r);
    EXPECT_TRUE(ink) << "glyph " << g << " is empty";
  }
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789.,'-!? _A:"))
    EXPECT_EQ(pf_index(c), font_glyph_index(c)) << c;
}

// The glyph file as the writer shows it: ink (bytes at the ink level or
// above) from the image's left edge, exactly as wide as the glyph table says,
// letters and digits standing on one cap line and one baseline; the shade
// (the bytes below it) down and to the right, clear of the next line.
TEST(DisplayFace, GlyphFileKeepsInkInsideEachGlyphAndTheShadeClearOfTheNextLine) {
  std::vector<uint8_t> file = read_bytes(data_file("fonts.dat"));
  ASSERT_EQ(file.size(), FONT_FILE_BYTES);
  EXPECT_EQ(file, pf_glyph_file());
  font_init_table();
  for (int g = 0; g < FONT_GLYPHS; ++g) {
    const int width = font_table[g].last - font_table[g].first + 1;
    int top = 32, bottom = -1, left = 32, right = -1, shade = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t v = file[g * 1024 + y * 32 + x];
        if (v >= PF_INK_LEVEL) {
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        } else if (v) {
          ++shade;
          EXPECT_LT(x, width + PF_SHADE_SPILL) << "glyph " << g << " shade spills right at row " << y;
          EXPECT_LE(y, PF_SHADE_LAST_ROW) << "glyph " << g << " shade reaches the next line";
        }
      }
    ASSERT_GE(right, 0) << "glyph " << g << " has no ink";
    EXPECT_EQ(left, 0) << "glyph " << g << " does not start at the left edge";
    EXPECT_LT(right, width) << "glyph " << g << " spills right";
    EXPECT_GE(right, width - 2) << "glyph " << g << " is narrower than its width";
    // Lines are 0.07 apart: 21 rows. Ink stays above row 19.
    EXPECT_LT(bottom, 19) << "glyph " << g;
    if (g < 36) {
      EXPECT_EQ(top, PF_CAP_TOP) << "glyph " << g << " leaves the cap line";
      EXPECT_EQ(bottom, PF_BASELINE - 1) << "glyph " << g << " leaves the baseline";
    }
    EXPECT_GT(shade, 10) << "glyph " << g << " has no shade";
  }
}

// Letters and digits that a reader must tell apart differ in their ink by
// more than a stray edge pixel.
TEST(DisplayFace, NoTwoGlyphsShareTheirInk) {
  std::vector<uint8_t> file = pf_glyph_file();
  for (int a = 0; a < PF_GLYPHS; ++a)
    for (int b = a + 1; b < PF_GLYPHS; ++b) {
      int differ = 0;
      for (int i = 0; i < 1024; ++i)
        differ += (file[a * 1024 + i] >= PF_INK_LEVEL) != (file[b * 1024 + i] >= PF_INK_LEVEL);
      EXPECT_GE(differ, 3) << "glyphs " << a << " and " << b;
    }
}

// Every stroke is drawn with one pen: a run of six pixels across any stem or
// bar of the plain letters holds as much ink as one across the i.
TEST(DisplayFace, StemsAndBarsShareOneWeight) {
  auto across = [](char c, int x0, int y0, int dx, int dy) {
    std::vector<float> cov = pf_display_coverage(pf_index(c));
    double sum = 0;
    for (int k = 0; k < 6; ++k) sum += cov[(y0 + k * dy) * PF_IMAGE + x0 + k * dx];
    return sum;
  };
  const int row = 12; // below the middle bars
  const double stem = across('i', 0, row, 1, 0);
  EXPECT_GT(stem, 1.2);
  const struct {
    char c;
    int x0, y0, dx, dy, strokes;
  } cases[] = {{'l', 0, row, 1, 0, 1}, {'h', 0, row, 1, 0, 2}, {'u', 0, row, 1, 0, 2},
               {'e', 2, PF_CAP_TOP, 0, 1, 1}, {'t', 0, PF_CAP_TOP, 0, 1, 1}, {'h', 2, 6, 0, 1, 1},
               {'e', 2, PF_BASELINE - 6, 0, 1, 1}};
  for (const auto& c : cases)
    EXPECT_NEAR(across(c.c, c.x0, c.y0, c.dx, c.dy), stem * c.strokes, 0.12 * c.strokes) << c.c << " at " << c.x0;
}

// --- the text -----------------------------------------------------------

TEST(InvitationText, OnlyTheGlyphSetAndEveryLineFitsAtItsX) {
  struct Block {
    const char* name;
    const char* const* lines;
    int count;
    double x;
  };
  const Block blocks[] = {{"trench", text_trench, 20, -0.98},         {"wire", text_wire, 11, -0.98},
                          {"wire solid", text_wire_solid, 11, -0.98}, {"posters", text_posters, 18, -0.98},
                          {"hall day", text_hall_day, 6, -0.98},      {"sparks", text_sparks, 13, 0.01},
                          {"credit roles", text_credit_roles, 4, -0.98}, {"credit names", text_credit_names, 5, -0.68}};
  for (const Block& b : blocks)
    for (int i = 0; i < b.count; ++i) {
      ASSERT_NE(b.lines[i], nullptr) << b.name << " " << i;
      std::string line = b.lines[i];
      EXPECT_FALSE(line.empty()) << b.name << " " << i;
      for (char c : line) EXPECT_TRUE(pf_allowed(c)) << b.name << " line " << i << " has '" << c << "'";
      EXPECT_LE(b.x + pf_line_ndc(line), 0.98) << b.name << " line " << i << " runs off the screen";
    }
  // Role labels must end before the names begin.
  for (int i = 0; i < 4; ++i) EXPECT_LT(-0.98 + pf_line_ndc(text_credit_roles[i]), -0.70) << text_credit_roles[i];
}

// The list typed over the wire city stands complete when the city turns
// solid: the same lines, so it keeps one layout through the cut.
TEST(InvitationText, TheCompetitionsKeepOneLayoutWhenTheCityTurnsSolid) {
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(text_wire_solid[i], text_wire[i]) << "line " << i;
}

// --- the timeline -------------------------------------------------------

TEST(Timeline, FileReadsBackAsTheGeneratedEntries) {
  std::string text = read_text(data_file("timeline.cfg"));
  std::vector<TTimeLine> parsed = timeline_parse(text);
  std::vector<TlEntry> want = tl_entries();
  ASSERT_EQ(parsed.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(parsed[i].start, want[i].start()) << i;
    EXPECT_EQ(parsed[i].part, want[i].part) << i;
    EXPECT_EQ(parsed[i].origin, want[i].origin) << i;
    const float got[6] = {parsed[i].param1, parsed[i].param2, parsed[i].param3,
                          parsed[i].param4, parsed[i].param5, parsed[i].param6};
    for (int p = 0; p < 6; ++p) EXPECT_NEAR(got[p], want[i].param[p], 5e-4) << "entry " << i << " param" << p + 1;
  }
  // A comment line above every entry line.
  std::istringstream in(text);
  std::string line, previous;
  int entries = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') {
      ++entries;
      EXPECT_EQ(previous.substr(0, 1), "#") << line;
    }
    previous = line;
  }
  EXPECT_EQ(entries, static_cast<int>(want.size()));
}

TEST(Timeline, EveryPartOnBarLinesFollowingTheArrangement) {
  std::vector<TTimeLine> tl = timeline_parse(read_text(data_file("timeline.cfg")));
  ASSERT_FALSE(tl.empty());
  std::set<int> ids;
  for (const auto& e : tl) {
    ids.insert(e.part);
    EXPECT_EQ(e.start % MUS_SYNC_PER_BAR, 0) << "entry at " << e.start << " is off the bar line";
    const MusSection& s = mus_section_at_beat(e.start / 1000.0);
    bool listed = std::find(s.parts.begin(), s.parts.begin() + s.part_count, e.part) != s.parts.begin() + s.part_count;
    EXPECT_TRUE(listed) << "part " << e.part << " at " << e.start << " is not in section " << s.name;
  }
  EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  // Within every section the parts come in the arrangement's order, and each
  // section starts with an entry on its first bar.
  for (const MusSection& s : mus_sections) {
    std::vector<int> seq;
    bool first_bar = false;
    for (const auto& e : tl)
      if (e.start >= mus_section_start_sync(s) && e.start < mus_section_end_sync(s)) {
        if (seq.empty() || seq.back() != e.part) seq.push_back(e.part);
        first_bar |= e.start == mus_section_start_sync(s);
      }
    EXPECT_TRUE(first_bar) << s.name;
    EXPECT_EQ(seq, std::vector<int>(s.parts.begin(), s.parts.begin() + s.part_count)) << s.name;
  }
  EXPECT_LT(tl.back().start, 574000);
  EXPECT_GE(mus_section_end_sync(mus_sections.back()), 574000);
}

TEST(Timeline, TypedTextFinishesBeforeItsEntryEnds) {
  std::vector<TTimeLine> tl = timeline_parse(read_text(data_file("timeline.cfg")));
  for (size_t i = 0; i < tl.size(); ++i) {
    int need = tl_text_needs(tl[i].part);
    if (!need) continue;
    int end = i + 1 < tl.size() ? tl[i + 1].start : 574000;
    EXPECT_LE(tl[i].origin + need, end) << "part " << tl[i].part << " at " << tl[i].start;
    EXPECT_LE(tl[i].origin, tl[i].start);
  }
}

TEST(Timeline, SpeedsRunScenesAndLayersOverTheirKeyRange) {
  // The parts that draw their scene and layers at e / param1 run inside the
  // keys the content was made for, 0..1000 (a part may take several
  // entries, each a stretch of it); an entry that ends a section reaches
  // at least 880 of it.
  std::vector<TTimeLine> tl = timeline_parse(read_text(data_file("timeline.cfg")));
  const std::set<int> timed = {2, 3, 5, 6, 7, 8, 10, 11, 16};
  for (size_t i = 0; i + 1 < tl.size(); ++i) {
    if (!timed.count(tl[i].part)) continue;
    double from = (tl[i].start - tl[i].origin) / tl[i].param1, to = (tl[i + 1].start - tl[i].origin) / tl[i].param1;
    EXPECT_GE(from, -1) << "part " << tl[i].part << " at " << tl[i].start;
    EXPECT_LE(to, 1001) << "part " << tl[i].part << " at " << tl[i].start;
    if (tl[i + 1].part != tl[i].part) {
      EXPECT_GE(to, 880) << "part " << tl[i].part << " at " << tl[i].start;
    }
  }
}

TEST(Timeline, EveryTypedLineStandsCompleteForTwoSeconds) {
  // The last line of a part's text is complete at origin + need; the part
  // (its entries in a row) must go on for two seconds after that.
  std::vector<TTimeLine> tl = timeline_parse(read_text(data_file("timeline.cfg")));
  const double two_seconds = 2000 / 0.461538462;
  for (size_t i = 0; i < tl.size(); ++i) {
    int need = tl_text_needs(tl[i].part);
    int complete = tl[i].origin + need;
    if (!need || complete < tl[i].start) continue; // complete before the entry: typed by an earlier one
    size_t j = i + 1;
    while (j < tl.size() && tl[j].part == tl[i].part && tl[i].part != 12) ++j;
    int end = j < tl.size() ? tl[j].start : 574000;
    EXPECT_GE(end - complete, two_seconds) << "part " << tl[i].part << " at " << tl[i].start;
  }
}

TEST(Timeline, NumbersEndAtTheEndOfTheirFields) {
  EXPECT_EQ(tl_field(96000, 6, true), " 96000");
  EXPECT_EQ(tl_field(166.6666, 7, false), "166.667");
  EXPECT_EQ(tl_field(0.05, 7, false), "   0.05");
  EXPECT_EQ(tl_field(-100, 7, false), "   -100");
  EXPECT_EQ(tl_field(1234567, 6, true), ""); // does not fit
}

// --- scenes -------------------------------------------------------------

TEST(Scenes, EveryFileLoadsCleanlyWithBothCameraTracks) {
  for (const std::string& name : pic_scene_names) {
    LoadedScene sc(name);
    EXPECT_TRUE(sc.report.sound()) << name << ":\n" << sc.log;
    EXPECT_EQ(sc.report.sizecorruptions, 0) << name;
    EXPECT_EQ(sc.log.find("corruption"), std::string::npos) << name << ":\n" << sc.log;
    EXPECT_EQ(sc.log.find("refused"), std::string::npos) << name << ":\n" << sc.log;
    EXPECT_EQ(sc.log.find("not found"), std::string::npos) << name << ":\n" << sc.log;
    ASSERT_GT(sc.s.camerapositioncount, 1) << name;
    ASSERT_GT(sc.s.cameratargetcount, 0) << name;
    EXPECT_EQ(sc.s.camerapositions[0].time, 0) << name;
    EXPECT_EQ(sc.s.camerapositions[sc.s.camerapositioncount - 1].time, 1000) << name;
    EXPECT_GT(sc.s.camerafar, sc.s.cameranear) << name;
    EXPECT_GT(sc.s.cameranear, 0) << name;
    bool lit = false;
    for (const auto& l : sc.s.lights) lit |= l.enabled != 0;
    EXPECT_TRUE(lit) << name;
    for (int i = 0; i < sc.s.objectcount; ++i) {
      const VTL_OBJECT& o = sc.obj(i);
      EXPECT_TRUE(o.hasnormals) << name << " object " << i;
      EXPECT_TRUE(o.hasuv) << name << " object " << i;
      EXPECT_LT(o.material, sc.s.materialcount) << name << " object " << i;
      // The burst runs the wire city's particles on a stretch of its own
      // (the flash set's beats for it lie there): its shells are keyed there.
      const bool burst = name == "part4" && o.particledata.particleenabled;
      for (int k = 0; k < o.positioncount; ++k) {
        const float t = o.positions[k].time;
        bool in_range = t >= 0 && t <= 1000;
        if (burst && t > 1000) in_range = t >= TL_BURST_LAYER_T0 && t <= TL_BURST_LAYER_T0 + TL_BURST_LAYER_SPAN + 10;
        EXPECT_TRUE(in_range) << name << " object " << i << " key time " << t;
      }
    }
  }
}

TEST(Scenes, EveryTextureTheyNameIsInData) {
  // The engine's data check: material, environment and particle textures.
  for (const std::string& name : pic_scene_names) {
    std::vector<DataProblem> problems;
    data_check_scene_file(data_dir(), name + ".vtl", true, problems);
    for (const DataProblem& p : problems) ADD_FAILURE() << data_problem_text(p);
  }
  // kockak gets no scene texture load: it must not need one.
  LoadedScene k("kockak");
  for (int m = 0; m < k.s.materialcount; ++m) {
    EXPECT_FALSE(k.s.materials[m].textured) << "kockak material " << m;
    EXPECT_FALSE(k.s.materials[m].envmap) << "kockak material " << m;
  }
}

TEST(Scenes, HoldTheObjectsThePartRoutinesTouch) {
  {
    LoadedScene p1("part1"), p1b("part1b");
    EXPECT_GE(p1.s.objectcount, 2);
    EXPECT_GE(p1b.s.objectcount, 2);
  }
  {
    LoadedScene k("kockak");
    ASSERT_GE(k.s.objectcount, 25);
    // Object 24 stays put: the others stand on it.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (int v = 0; v < k.obj(24).vertexcount; ++v) {
      const VTL_VECTOR& p = k.obj(24).vertices[v];
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    EXPECT_GT(hi.x - lo.x, 200.0f);
  }
  {
    LoadedScene c("part3crashed");
    ASSERT_GE(c.s.objectcount, 3);
    int emitters = 0;
    for (int i = 0; i < c.s.objectcount; ++i) emitters += c.obj(i).particledata.particleenabled ? 1 : 0;
    EXPECT_GE(emitters, 2);
    // Emitters other than object 1 sit on a track: the routine zeroes pivots.
    for (int i = 0; i < c.s.objectcount; ++i)
      if (i != 1 && c.obj(i).particledata.particleenabled) EXPECT_GT(c.obj(i).positioncount, 0) << i;
  }
  {
    LoadedScene w("part4");
    ASSERT_GE(w.s.objectcount, 3);
    EXPECT_FALSE(vtl_str(w.obj(2).particledata.particletexture).empty());
    EXPECT_GT(w.obj(2).particledata.newparticle, 0);
    int faces = 0;
    for (int i = 0; i < w.s.objectcount; ++i) {
      faces += w.obj(i).facecount;
      // The wire pass reads stored positions: nothing may move but the
      // stand-ins of the shells over the burst, and the burst routine (which
      // shows every object at 1000) must find them parked beyond the far
      // plane then.
      if (w.obj(i).positioncount == 0) continue;
      EXPECT_TRUE(w.obj(i).particledata.particleenabled && !w.obj(i).visible) << i;
      EXPECT_LT(vtl_evalobjectpos(w.s, i, 1000).z, -2 * w.s.camerafar) << i;
    }
    EXPECT_GT(faces, 1000);
    // The street flight passes within 100 of many vertices.
    int near = 0;
    for (int i = 0; i < w.s.objectcount; ++i)
      for (int v = 0; v < w.obj(i).vertexcount; ++v) {
        const VTL_VECTOR& p = w.obj(i).vertices[v];
        for (int k = 0; k < w.s.camerapositioncount; ++k) {
          const VTL_KEYVECTOR& e = w.s.camerapositions[k];
          if (e.time <= 600 && std::hypot(p.x - e.x, p.y - e.y, p.z - e.z) < 100) {
            ++near;
            break;
          }
        }
      }
    EXPECT_GT(near, 100);
  }
  {
    LoadedScene s6("part6");
    for (int k = 0; k < s6.s.camerapositioncount; ++k) {
      const VTL_KEYVECTOR& p = s6.s.camerapositions[k];
      EXPECT_LT(std::hypot(p.x - 0, p.y + 200, p.z + 100), 480.0) << "camera key " << k << " leaves the sphere";
    }
  }
  {
    LoadedScene n("areenanight");
    EXPECT_TRUE(n.s.lights[0].enabled);
    LoadedScene d("areena");
    EXPECT_GT(d.s.camerapositioncount, 2);
  }
  {
    LoadedScene s5("part5");
    ASSERT_GT(s5.s.materialcount, 3);
    ASSERT_GE(s5.s.objectcount, 2);
    int sparks = 0;
    for (int i = 0; i < s5.s.objectcount; ++i)
      if (s5.obj(i).material == 3) {
        ++sparks;
        EXPECT_TRUE(s5.obj(i).particledata.particleenabled) << "its sprite would not load";
        EXPECT_FALSE(vtl_str(s5.obj(i).particledata.particletexture).empty());
      }
    EXPECT_GE(sparks, 2);
    EXPECT_NE(s5.obj(1).material, 3);
    EXPECT_TRUE(s5.obj(1).particledata.particleenabled);
    bool fog = false;
    for (int i = 0; i < s5.s.objectcount; ++i) fog |= s5.obj(i).fogenabled != 0;
    EXPECT_TRUE(fog);
  }
  for (const char* name : {"part3", "part3crashed", "areena", "areenanight", "part5"}) {
    LoadedScene sc(name);
    int emitters = 0;
    for (int i = 0; i < sc.s.objectcount; ++i)
      emitters += sc.obj(i).particledata.particleenabled && sc.obj(i).particledata.newparticle > 0;
    EXPECT_GT(emitters, 0) << name;
  }
}

TEST(Scenes, MaterialsUseTheEnginesRange) {
  std::set<std::string> seen;
  for (const std::string& name : pic_scene_names) {
    LoadedScene sc(name);
    for (int m = 0; m < sc.s.materialcount; ++m) {
      const VTL_MATERIAL& mat = sc.s.materials[m];
      if (mat.envmap) seen.insert("envmap");
      if (mat.blend == 1) seen.insert("additive");
      if (mat.blend == 2) seen.insert("alpha");
      if (mat.alphatest > 0) seen.insert("alphatest");
      if (mat.depthtest == 1) seen.insert("depth read only");
      if (mat.depthfunc == 1) seen.insert("depth lequal");
      if (mat.textured && (mat.utile > 1 || mat.vtile > 1)) seen.insert("tiling");
      if (mat.texturewrap == 1) seen.insert("clamp");
    }
    for (int i = 0; i < sc.s.objectcount; ++i) {
      const VTL_OBJECT& o = sc.obj(i);
      if (o.texturescroll.x || o.texturescroll.y) seen.insert("scroll");
      if (o.fogenabled) seen.insert("fog");
      if (o.passno > 0) seen.insert("later pass");
    }
  }
  for (const char* f : {"envmap", "additive", "alpha", "alphatest", "depth read only", "depth lequal", "tiling",
                        "clamp", "scroll", "fog", "later pass"})
    EXPECT_TRUE(seen.count(f)) << f;
}

// Where a point shows in the 4:3 picture (-1..1 across and up) from the
// scene's camera at time t, as the renderer sets it up (z up).
struct Screen {
  double x, y;
  bool in_front;
};

Screen on_screen(const VTL_SCENE& s, float t, const VTL_VECTOR& p) {
  vtl_evalcamera(s, t);
  auto sub = [](VTL_VECTOR a, VTL_VECTOR b) { return std::array<double, 3>{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  auto unit = [&](std::array<double, 3> a) {
    double l = std::sqrt(dot(a, a));
    return std::array<double, 3>{a[0] / l, a[1] / l, a[2] / l};
  };
  std::array<double, 3> f = unit(sub(vtl_target, vtl_eye));
  std::array<double, 3> r = unit({f[1], -f[0], 0}); // f x z
  std::array<double, 3> u = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  std::array<double, 3> d = sub(p, vtl_eye);
  double z = dot(d, f), k = std::tan(s.camerafov / 2);
  return {dot(d, r) / (z * k * 4 / 3), dot(d, u) / (z * k), z > 0};
}

// The frame overlay's bars take the top and bottom twentieth.
bool in_picture(const Screen& q) { return q.in_front && std::fabs(q.x) <= 1 && std::fabs(q.y) <= 0.9; }

double widest_line_end(const char* const* lines, int count) {
  double w = 0;
  for (int i = 0; i < count; ++i) w = std::max(w, pf_line_ndc(lines[i]));
  return -0.98 + w;
}

TEST(Framing, TheBurstStandsWholeInItsViewRightOfTheTypedList) {
  LoadedScene w("part4");
  ASSERT_GE(w.s.objectcount, 3);
  const VTL_OBJECT& tower = w.obj(2);
  const VTL_PARTICLEDATA& pd = tower.particledata;
  ASSERT_GT(pd.deltapower, 0);
  // Where sparks reach while they still have half their brightness (they
  // fade out over their life): the corners of that box.
  double life = 0.5 * pd.power / pd.deltapower;
  const double list_end = widest_line_end(text_wire_solid, 11);
  for (int c = 0; c < 8; ++c) {
    auto reach = [&](float base, float spread, int bit) { return life * (base + ((c >> bit) & 1 ? 0.5 : -0.5) * spread); };
    VTL_VECTOR p{static_cast<float>(tower.pivot.x + reach(pd.deltavector.x, pd.deltavectorspread.x, 0)),
                 static_cast<float>(tower.pivot.y + reach(pd.deltavector.y, pd.deltavectorspread.y, 1)),
                 static_cast<float>(tower.pivot.z + reach(pd.deltavector.z, pd.deltavectorspread.z, 2))};
    Screen q = on_screen(w.s, 1000, p);
    EXPECT_TRUE(in_picture(q)) << "corner " << c << " at " << q.x << ", " << q.y;
    EXPECT_GT(q.x, list_end) << "corner " << c << " over the typed list";
  }
}

TEST(Framing, TheCraftStaysWholeRightOfTheTextInEverySpaceShot) {
  LoadedScene tr("part3");
  ASSERT_GE(tr.s.objectcount, 1);
  const VTL_OBJECT& craft = tr.obj(0);
  ASSERT_EQ(vtl_str(craft.name), "craft");
  const double text_end = widest_line_end(text_trench, 20);
  // The space shots: from the jump out of the trench to the end of the part.
  for (float t = 165; t <= 1000; t += 5) {
    VTL_VECTOR at = vtl_evalobjectpos(tr.s, 0, t);
    double left = 1e9, right = -1e9;
    bool whole = true;
    for (int v = 0; v < craft.vertexcount; ++v) {
      const VTL_VECTOR& p = craft.vertices[v];
      Screen q = on_screen(tr.s, t, {p.x + at.x, p.y + at.y, p.z + at.z});
      whole = whole && in_picture(q);
      left = std::min(left, q.x);
      right = std::max(right, q.x);
    }
    EXPECT_TRUE(whole) << "at " << t << " the craft spans " << left << " to " << right;
    EXPECT_GT(left, text_end) << "at " << t;
  }
}

// --- layer sets ---------------------------------------------------------

TEST(LayerSets, EveryFileParsesWithKeysInOrderAndImagesPresent) {
  ASSERT_EQ(pic_layer_names.size(), 27u);
  for (const std::string& name : pic_layer_names) {
    ParsedLayers p(name);
    ASSERT_TRUE(p.ok) << name << ": " << p.error;
    EXPECT_GT(p.set.layerCount, 0) << name;
    for (int i = 0; i < p.set.layerCount; ++i) {
      const ife_layer& l = p.set.layers[i];
      std::string image = l.image;
      EXPECT_TRUE(image == "RT" || image == "GLOW" || exists_in_data(image)) << name << ": " << image;
      ASSERT_GT(l.keyCount, 0) << name << " layer " << i;
      EXPECT_LE(l.blend, 4) << name << " layer " << i;
      for (int k = 1; k < l.keyCount; ++k) EXPECT_LT(l.keys[k - 1].time, l.keys[k].time) << name << " layer " << i;
      for (int k = 0; k < l.keyCount; ++k) EXPECT_LE(l.keys[k].ease, 2) << name << " layer " << i;
    }
  }
}

TEST(LayerSets, OverlaysCoverOnlyWhereTheyDraw) {
  // Blended layers that fill the whole 1024 x 768 screen are what costs on a
  // software renderer: only flashes and fades may, and only for a moment.
  const std::set<std::string> fades = {"flash", "flashout", "part2blur", "endpart"};
  for (const std::string& name : pic_layer_names) {
    ParsedLayers p(name);
    ASSERT_TRUE(p.ok);
    for (int i = 0; i < p.set.layerCount; ++i) {
      const ife_layer& l = p.set.layers[i];
      if (l.blend == 0) continue;
      const ife_keys& last = l.keys[l.keyCount - 1];
      bool full = std::fabs(last.width) * std::fabs(last.height) >= 1024.0f * 768.0f * 0.9f;
      if (full) EXPECT_TRUE(fades.count(name) && name != "flash") << name << " layer " << i << " stays full screen";
      if (fades.count(name) && name != "flashout" && name != "endpart")
        EXPECT_EQ(last.width * last.height, 0.0f) << name << " layer " << i << " does not shrink away";
    }
  }
}

// --- textures -----------------------------------------------------------

TEST(Textures, EveryNamedImageDecodesAndTheTableTexturesExist) {
  std::set<std::string> names;
  for (const auto& t : pic_table_textures()) names.insert(t);
  for (const auto& s : sb_all_scenes())
    for (const auto& t : sb_textures(s)) names.insert(t);
  for (const auto& t : lay_images(lay_all_sets())) names.insert(t);
  EXPECT_EQ(names.count("poster17.tga"), 1u);
  for (const auto& n : names) {
    std::string error;
    txBitmap* b = tl_load_file(data_file(n).c_str(), error);
    ASSERT_NE(b, nullptr) << n << ": " << error;
    EXPECT_GT(b->width, 0);
    // Powers of two keep every GL 1.x driver happy.
    EXPECT_EQ(b->width & (b->width - 1), 0) << n;
    EXPECT_EQ(b->height & (b->height - 1), 0) << n;
    tl_free(&b);
  }
}

TEST(Textures, PostersAreEighteenDistinctDesigns) {
  std::set<std::vector<uint8_t>> seen;
  for (int i = 0; i < 18; ++i) {
    std::vector<uint8_t> bytes = read_bytes(data_file("poster" + std::to_string(i) + ".tga"));
    ASSERT_FALSE(bytes.empty()) << i;
    EXPECT_TRUE(seen.insert(bytes).second) << "poster " << i << " repeats another";
  }
}

// --- the real loaders with GL, and determinism --------------------------

TEST(Loading, ScenesTexturesAndLayerSetsLoadWithoutAProblemLine) {
  TestGLContext ctx(64, 64);
  ASSERT_TRUE(ctx.ok());
  gl_extension_setup();
  use_tl_decoders();
  tm_start();
  std::vector<VTL_SCENE> scenes(pic_scene_names.size());
  std::vector<ife_interface> sets(pic_layer_names.size());
  std::string log = logged("load_all", [&] {
    for (size_t i = 0; i < pic_layer_names.size(); ++i)
      ife_load(sets[i], ("data\\" + pic_layer_names[i] + ".ife").c_str(), "data");
    for (size_t i = 0; i < pic_scene_names.size(); ++i) {
      vtl_loadscene(scenes[i], ("data/" + pic_scene_names[i] + ".vtl").c_str());
      if (pic_scene_names[i] == "kockak") continue;
      if (pic_scene_names[i] == "part4") scenes[i].objects[2].particledata.particleenabled = 1;
      vtl_loadscenetextures(scenes[i], "data");
      if (pic_scene_names[i] == "part4") scenes[i].objects[2].particledata.particleenabled = 0;
    }
    for (const auto& t : pic_table_textures()) EXPECT_NE(tm_load(("data\\" + t).c_str(), 3), 0) << t;
    font_load_glyphs("data\\fonts.dat");
  });
  // The log is the one the loaders wrote to (not an empty file).
  ASSERT_NE(log.find("[ife] load: data\\frame.ife"), std::string::npos) << log;
  for (const char* bad : {"not found", "corruption", "Error", "error", "ZIVURARO", "refused"})
    EXPECT_EQ(log.find(bad), std::string::npos) << "log has '" << bad << "':\n" << log;
  // Every particle sprite of an enabled emitter got its texture.
  for (size_t i = 0; i < scenes.size(); ++i)
    for (int o = 0; o < scenes[i].objectcount; ++o) {
      const VTL_PARTICLEDATA& p = scenes[i].objects[o].particledata;
      if (p.particleenabled && p.particletexture.len) EXPECT_NE(p.particlehandle, 0) << pic_scene_names[i] << " " << o;
    }
  for (auto& s : scenes) vtl_freescene(s);
  for (auto& s : sets) ife_free(s);
}

TEST(Generation, SameBytesEveryTime) {
  std::string dir = scratch_dir("pictures_again");
  std::vector<std::string> files;
  std::string error;
  ASSERT_TRUE(pic_write_all(dir, files, error)) << error;
  EXPECT_GT(files.size(), 27u + 12u + 22u + 1u);
  for (const auto& f : files)
    EXPECT_TRUE(read_bytes(dir + "/" + f) == read_bytes(data_file(f))) << f << " differs from build/data";
}
