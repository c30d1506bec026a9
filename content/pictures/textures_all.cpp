/*
 * Joins the texture lists of the parts into one table, built on the first call and kept until
 * exit, and finds entries by exact name, the first match winning.
 */
#include "textures_gen.h"

#include "textures_internal.h"

const std::vector<TexDef>& tex_all() {
  static const std::vector<TexDef> all = [] {
    std::vector<TexDef> v = tex_layer_defs();
    for (auto& d : tex_scene_defs()) v.push_back(d);
    for (auto& d : tex_poster_defs()) v.push_back(d);
    for (auto& d : tex_flight_defs()) v.push_back(d);
    for (auto& d : tex_halls_defs()) v.push_back(d);
    return v;
  }();
  return all;
}

const TexDef* tex_find(const std::string& name) {
  for (const auto& d : tex_all())
    if (d.name == name) return &d;
  return nullptr;
}
