// The scene printer: a loaded scene (the file half of the scene load, without
// GL) and its load report as JSON.
#include "vantrel/vantrel.h"

#include "scene/scene.h"

namespace {

using nlohmann::json;

// Turns a loaded scene and its load report into one JSON value. vantrel_scene_json walks the
// materials, objects and lights and hands each to its own printer, and these build on the small
// converters for vectors, colours, keys and strings. Mesh and track arrays of an object are cut to
// their length and first FIRST elements to keep the output short, while light and camera tracks
// are printed in full. Nothing here changes or frees the scene, so the caller still owns it.
constexpr int32_t FIRST = 3; // elements shown of each object array

// Every float of the scene goes through here, so a NaN or infinity in a file shows as null.
json f(float v) { return vantrel_float(v); }
json vec(const VTL_VECTOR& v) { return json::array({f(v.x), f(v.y), f(v.z)}); }
// Separate names for rgb and rgba, rather than overloads, let each be passed by name as the Fn of
// keys and array, where an overloaded name could not be deduced.
json rgb(const VTL_RGB& c) { return json::array({f(c.red), f(c.green), f(c.blue)}); }
json rgba(const VTL_RGBA& c) { return json::array({f(c.red), f(c.green), f(c.blue), f(c.alpha)}); }
// Also used for the neighbours array of an object, whose entries have the same three fields.
json face(const VTL_FACE& x) { return json::array({x.a, x.b, x.c}); }
json uv(const VTL_TEXTCOORD& t) { return json::array({f(t.u), f(t.v)}); }
json key(const VTL_KEYVECTOR& k) { return {{"time", k.time}, {"x", f(k.x)}, {"y", f(k.y)}, {"z", f(k.z)}}; }
json quat(const VTL_KEYQUAT& k) {
  return {{"time", k.time}, {"q", json::array({f(k.q[0]), f(k.q[1]), f(k.q[2]), f(k.q[3])})}};
}
// Only wraps the number, so that strip indices can go through array like every other element type.
json word(uint16_t w) { return w; }
// Any nonzero value prints as true, so the exact stored number is not visible in the output.
json flag(VTL_BOOL b) { return b != 0; }
// Bytes that are not UTF-8 pass through unchanged here and are replaced only when vantrel_dump
// writes the text.
json str(const VTL_STRING& s) { return vtl_str(s); }

// Prints a whole track. A null pointer or a count of zero or less gives an empty list, so callers
// need not test for a missing track.
template <typename T, typename Fn> json keys(const T* a, int32_t n, Fn fn) {
  json out = json::array();
  for (int32_t i = 0; a && i < n; i++) out.push_back(fn(a[i]));
  return out;
}

// An object array: its length and its first few elements.
template <typename T, typename Fn> json array(const T* a, int32_t count, Fn fn) {
  // A null array has length 0 whatever its count says. An object with vertexcount 8 but no uvs
  // thus shows vertexcount 8 beside a uvs length of 0, which tells absent data from present data.
  int32_t n = a && count > 0 ? count : 0;
  json first = json::array();
  // For 100 vertices this gives length 100 and three elements; for two it gives both.
  for (int32_t i = 0; i < n && i < FIRST; i++) first.push_back(fn(a[i]));
  return {{"length", n}, {"first", first}};
}

json material(const VTL_MATERIAL& m) {
  return {{"name", str(m.name)},
          {"texturename", str(m.texturename)},
          {"transparency", f(m.transparency)},
          {"texturehandle", m.texturehandle},
          {"utile", f(m.utile)},
          {"vtile", f(m.vtile)},
          {"texturedepth", m.texturedepth},
          {"textured", flag(m.textured)},
          {"ambient", rgb(m.ambient)},
          {"diffuse", rgb(m.diffuse)},
          {"specular", rgb(m.specular)},
          {"shine", m.shine},
          {"envmaptexture", str(m.envmaptexture)},
          {"envmap", flag(m.envmap)},
          {"envmaphandle", m.envmaphandle},
          {"magtype", m.magtype},
          {"receivelight", flag(m.receivelight)},
          {"alphatest", f(m.alphatest)},
          {"depthtest", m.depthtest},
          {"blend", m.blend},
          {"texturewrap", m.texturewrap},
          {"constantalpha", f(m.constantalpha)},
          {"flaresize", f(m.flaresize)},
          {"reservedflag", flag(m.reservedflag)},
          {"depthfunc", m.depthfunc},
          {"envmapcolor", rgb(m.envmapcolor)},
          {"envmapalpha", f(m.envmapalpha)},
          {"envmapblend", flag(m.envmapblend)}};
}

// Printed for every object, also when particleenabled is false, so the other values may simply be
// unused settings.
json particledata(const VTL_PARTICLEDATA& p) {
  return {{"particleenabled", flag(p.particleenabled)},
          {"deltavector", vec(p.deltavector)},
          {"deltavectorspread", vec(p.deltavectorspread)},
          {"color", rgb(p.color)},
          {"colorspread", rgb(p.colorspread)},
          {"colorattrib", p.colorattrib},
          {"power", f(p.power)},
          {"deltapower", f(p.deltapower)},
          {"newparticle", p.newparticle},
          {"particletexture", str(p.particletexture)},
          {"particlehandle", p.particlehandle},
          {"size", f(p.size)}};
}

json object(const VTL_OBJECT& o) {
  json matrix = json::array();
  // One list per row of m, in memory order, four numbers each.
  for (const auto& row : o.matrix.m) matrix.push_back(json::array({f(row[0]), f(row[1]), f(row[2]), f(row[3])}));
  // Several arrays share a count: colors, uvs and normals run parallel to vertices, while
  // unsplitfaces and neighbours run parallel to faces. An array given the wrong count here would
  // be reported with the wrong length and could be read past its end.
  json arrays = {{"strip", array(o.strip, o.stripcount, word)},
                 {"faces", array(o.faces, o.facecount, face)},
                 {"unsplitfaces", array(o.unsplitfaces, o.facecount, face)},
                 {"vertices", array(o.vertices, o.vertexcount, vec)},
                 {"colors", array(o.colors, o.vertexcount, rgb)},
                 {"uvs", array(o.uvs, o.vertexcount, uv)},
                 {"normals", array(o.normals, o.vertexcount, vec)},
                 {"positions", array(o.positions, o.positioncount, key)},
                 {"rotations", array(o.rotations, o.rotationcount, quat)},
                 {"scales", array(o.scales, o.scalecount, key)},
                 {"neighbours", array(o.neighbours, o.facecount, face)}};
  // The counts are printed as stored, apart from the lengths under "arrays", so the two can be
  // compared.
  return {{"rendermode", o.rendermode},
          {"hasnormals", flag(o.hasnormals)},
          {"hasuv", flag(o.hasuv)},
          {"hascolors", flag(o.hascolors)},
          {"visible", flag(o.visible)},
          {"name", str(o.name)},
          {"vertexcount", o.vertexcount},
          {"facecount", o.facecount},
          {"material", o.material},
          {"positioncount", o.positioncount},
          {"rotationcount", o.rotationcount},
          {"scalecount", o.scalecount},
          {"stripcount", o.stripcount},
          {"backfacecull", flag(o.backfacecull)},
          {"passno", o.passno},
          {"distancemode", o.distancemode},
          {"matrix", matrix},
          {"pivot", vec(o.pivot)},
          {"particledata", particledata(o.particledata)},
          {"outline", flag(o.outline)},
          {"reservedflag", flag(o.reservedflag)},
          {"texturescroll", vec(o.texturescroll)},
          {"castshadow", flag(o.castshadow)},
          {"usefactor", flag(o.usefactor)},
          {"fogenabled", flag(o.fogenabled)},
          {"fogmode", o.fogmode},
          {"fogparam", {{"density", f(o.fogparam.density)}, {"start", f(o.fogparam.start)}, {"end", f(o.fogparam.end)}}},
          {"fogcolor", rgba(o.fogcolor)},
          {"arrays", arrays}};
}

// positioncount is the stored number and positions the keys themselves; with a null track the
// count can be above zero while the list is empty.
json light(const VTL_LIGHT& l) {
  return {{"name", str(l.name)},
          {"pos", vec(l.pos)},
          {"positioncount", l.positioncount},
          {"ambient", rgb(l.ambient)},
          {"diffuse", rgb(l.diffuse)},
          {"specular", rgb(l.specular)},
          {"enabled", flag(l.enabled)},
          {"positions", keys(l.positions, l.positioncount, key)}};
}

} // namespace

nlohmann::json vantrel_scene_json(const VTL_SCENE& s, const VTL_LOADREPORT& rep) {
  json materials = json::array(), objects = json::array(), lights = json::array();
  // The pointer is tested before the count, so a scene with a count but no array prints an empty
  // list instead of reading through null.
  for (int32_t i = 0; s.materials && i < s.materialcount; i++) materials.push_back(material(s.materials[i]));
  for (int32_t i = 0; s.objects && i < s.objectcount; i++) objects.push_back(object(s.objects[i]));
  // Every element of lights is printed, enabled or not; the "enabled" field tells them apart.
  for (const VTL_LIGHT& l : s.lights) lights.push_back(light(l));
  // The stored counts stand beside the lists made from them, and "load" carries what the loader
  // reported, so a scene that was only partly read can be told from a sound one in the same
  // output.
  return {{"chunkcount", s.chunkcount},
          {"versionmajor", s.versionmajor},
          {"versionminor", s.versionminor},
          {"name", str(s.name)},
          {"reserved", s.reserved},
          {"materialcount", s.materialcount},
          {"objectcount", s.objectcount},
          {"maxpassno", s.maxpassno},
          {"camerafov", f(s.camerafov)},
          {"cameranear", f(s.cameranear)},
          {"camerafar", f(s.camerafar)},
          {"camerapositioncount", s.camerapositioncount},
          {"cameratargetcount", s.cameratargetcount},
          {"maxfacecount", s.maxfacecount},
          {"volumequadcount", s.volumequadcount},
          {"reservedcount", s.reservedcount},
          {"particlecount", s.particlecount},
          {"drawdistance", f(s.drawdistance)},
          {"shadowextrusion", f(s.shadowextrusion)},
          {"lightfactor", f(s.lightfactor)},
          {"materials", materials},
          {"objects", objects},
          {"lights", lights},
          {"camerapositions", keys(s.camerapositions, s.camerapositioncount, key)},
          {"cameratargets", keys(s.cameratargets, s.cameratargetcount, key)},
          {"load",
           {{"chunks", rep.chunks},
            {"refused", rep.refused},
            {"sizecorruptions", rep.sizecorruptions},
            {"hidden", rep.hidden},
            {"droppedtracks", rep.droppedtracks},
            {"truncated", rep.truncated}}}};
}
