/*
 * Builds the contents of the data folder in one pass: textures first, then the glyph file, the
 * layer sets, the scenes and the timeline. Scenes, layer sets and the loading table are first
 * asked which images they name, and a name without a generator stops the run before any file is
 * written. A failure ends the run with its reason in error, leaving files already written in
 * place.
 */
#include "pictures.h"

#include "assets/assets.h"
#include "layers.h"
#include "formats/glyph_file.h"
#include "formats/tga_file.h"
#include "pixfont.h"
#include "scenebuild.h"
#include "textures_gen.h"
#include "timeline_gen.h"

#include <fstream>
#include <set>
#include <thread>

namespace {
// Names of one kind from the loading table, in its order.
std::vector<std::string> table_names(DataAsset::Kind kind, bool keep_extension) {
  std::vector<std::string> v;
  for (const DataAsset& a : data_assets())
    if (a.kind == kind) {
      std::string name = data_base_name(a.file);
      // Only the last dot counts, so "a.b.tga" would give "a.b"; a name without a dot is kept
      // whole, since substr then runs to the end.
      v.push_back(keep_extension ? name : name.substr(0, name.rfind('.')));
    }
  return v;
}
} // namespace

// Filled during static initialisation, so another source file's static initialisers must not count
// on these lists being ready.
const std::vector<std::string> pic_scene_names = table_names(DataAsset::Scene, false);
const std::vector<std::string> pic_layer_names = table_names(DataAsset::Layers, false);

std::vector<std::string> pic_table_textures() { return table_names(DataAsset::Texture, true); }

namespace {

bool write_texture(const TexDef& d, const std::string& dir, std::string& error) {
  Image im = d.make();
  std::vector<uint8_t> rgba = img_rgba8(im);
  std::vector<uint8_t> px;
  int channels = d.alpha ? 4 : 3;
  if (d.alpha) {
    px = std::move(rgba);
  } else {
    px.reserve(size_t(im.w) * im.h * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) px.insert(px.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  }
  std::string path = dir + "/" + d.name;
  if (!tga_write(path.c_str(), im.w, im.h, channels, px.data(), false, false)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

} // namespace

bool pic_write_all(const std::string& dir, std::vector<std::string>& files, std::string& error) {
  // Every image a scene, a layer set or the loading table names must have a
  // generator.
  std::vector<SceneDef> scenes = sb_all_scenes();
  std::vector<LSet> sets = lay_all_sets();
  std::set<std::string> needed;
  for (const auto& s : scenes)
    for (const auto& t : sb_textures(s)) needed.insert(t);
  for (const auto& t : lay_images(sets)) needed.insert(t);
  for (const auto& t : pic_table_textures()) needed.insert(t);
  for (const auto& n : needed)
    if (!tex_find(n)) {
      error = "no generator for texture " + n;
      return false;
    }

  // Textures on two threads: they are most of the work.
  const auto& defs = tex_all();
  std::string errs[2];
  bool oks[2] = {true, true};
  // Lane 0 takes the even entries and lane 1 the odd ones. Each touches only its own oks and errs
  // slot, so no lock is needed, but generators must be able to run at the same time. After a
  // failure a lane skips its remaining entries while the other carries on.
  auto work = [&](int lane) {
    for (size_t i = lane; i < defs.size(); i += 2)
      if (oks[lane] && !write_texture(defs[i], dir, errs[lane])) oks[lane] = false;
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  // If both lanes failed, lane 0's reason is the one reported.
  for (int l = 0; l < 2; ++l)
    if (!oks[l]) {
      error = errs[l];
      return false;
    }
  for (const auto& d : defs) files.push_back(d.name);

  std::vector<uint8_t> glyphs = pf_glyph_file();
  if (!font_glyphs_write((dir + "/fonts.dat").c_str(), glyphs.data(), glyphs.size())) {
    error = "cannot write fonts.dat";
    return false;
  }
  files.push_back("fonts.dat");

  for (const auto& s : sets) {
    if (!lay_write(s, dir, error)) return false;
    files.push_back(s.name + ".ife");
  }
  for (const auto& s : scenes) {
    if (!sb_write(s, dir, error)) return false;
    files.push_back(s.name + ".vtl");
  }

  std::ofstream tl(dir + "/timeline.cfg", std::ios::binary);
  tl << tl_format(tl_entries());
  if (!tl) {
    error = "cannot write timeline.cfg";
    return false;
  }
  files.push_back("timeline.cfg");
  return true;
}
