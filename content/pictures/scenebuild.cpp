/*
 * Turns scene descriptions into engine records and writes them out. Scene functions fill a
 * SceneDef, with sb_shots, sb_frame and sb_emitter as helpers for cameras and particle sources.
 * sb_write hands it to sb_build, which copies it into a VTL_SCENE, then saves and frees that
 * record. Materials, objects and lights keep their indices on the way, so the order in a
 * description is the order in the record. Failures return false with a message in error.
 */
#include "scenebuild.h"

#include <cmath>
#include <set>

// A caller whose emitter moves replaces the one-key track afterwards, as part3 does for its
// exhausts.
ObjDef sb_emitter(const std::string& name, Vec3 pos, int material, const ParticleDef& p) {
  // A tiny hidden box gives the object real arrays; the emitter sits at the
  // track position, which every routine leaves alone.
  return {.name = name,
          .mesh = geo_box({-1, -1, -1}, {1, 1, 1}),
          .material = material,
          .visible = false,
          .positions = {key(0, pos)},
          .particle = p};
}

// Replaces any camera tracks already in s. Keys are appended in the order given and never sorted,
// so shots must come in time order: shots 0..100 and 100..200 give key times 0, 0, 100, 100, 100,
// 100, 200, 200.
void sb_shots(SceneDef& s, const std::vector<Shot>& shots) {
  s.cam_pos.clear();
  s.cam_target.clear();
  for (const Shot& k : shots) {
    s.cam_pos.insert(s.cam_pos.end(), {key(k.t0, k.pos0), key(k.t0, k.pos0), key(k.t1, k.pos1), key(k.t1, k.pos1)});
    s.cam_target.insert(s.cam_target.end(),
                        {key(k.t0, k.target0), key(k.t0, k.target0), key(k.t1, k.target1), key(k.t1, k.target1)});
  }
}

Framing sb_frame(Vec3 subject, float azimuth, float elevation, float distance, float screen_x, float fov) {
  const float a = azimuth * GEO_PI / 180, e = elevation * GEO_PI / 180;
  // Unit view direction: azimuth 90 at elevation 0 looks along +x, and elevation 30 gives z =
  // -0.5, which puts the camera half of distance above the subject.
  const Vec3 look{std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), -std::sin(e)};
  Framing f;
  f.pos = subject - look * distance;
  // Turn the view left by the angle at which the subject shows at screen_x.
  const float turn = std::atan(screen_x * std::tan(fov / 2) * 4 / 3);
  // The 4 / 3 above is the picture's width to height. For screen_x 0.45 and fov 1, turn is
  // atan(0.45 * 0.546 * 4 / 3), about 0.317 radians or 18 degrees. Only x and y rotate, so the
  // view keeps its pitch and the target stays distance away from the camera.
  const float c = std::cos(turn), sn = std::sin(turn);
  const Vec3 turned{look.x * c - look.y * sn, look.x * sn + look.y * c, look.z};
  f.target = f.pos + turned * distance;
  return f;
}

namespace {

VTL_RGB rgbv(Col3 c) { return VTL_RGB{c.r, c.g, c.b}; }
VTL_VECTOR vec(Vec3 v) { return VTL_VECTOR{v.x, v.y, v.z}; }

} // namespace

// Stops at the first refusal and leaves s partly filled, so the caller must free it after a
// failure too.
bool sb_build(const SceneDef& def, VTL_SCENE& s, std::string& error) {
  vtl_newscene(s, def.name);
  s.camerafov = def.fov;
  s.cameranear = def.near_;
  s.camerafar = def.far_;
  s.drawdistance = def.drawdistance;
  s.lightfactor = 1;
  if (!vtl_setcamera(s, def.cam_pos, def.cam_target)) {
    error = def.name + ": camera tracks refused";
    return false;
  }
  VTL_MATERIAL* mats = vtl_newmaterials(s, static_cast<int32_t>(def.materials.size()));
  for (size_t i = 0; i < def.materials.size(); ++i) {
    const MatDef& d = def.materials[i];
    VTL_MATERIAL& m = mats[i];
    vtl_setstr(m.name, d.name);
    vtl_setstr(m.texturename, d.texture);
    vtl_setstr(m.envmaptexture, d.envmap);
    m.textured = !d.texture.empty();
    m.envmap = !d.envmap.empty();
    m.utile = d.utile, m.vtile = d.vtile;
    m.ambient = rgbv(d.ambient), m.diffuse = rgbv(d.diffuse), m.specular = rgbv(d.specular);
    m.shine = d.shine;
    m.receivelight = d.lit;
    m.alphatest = d.alphatest;
    m.depthtest = static_cast<uint8_t>(d.depthtest);
    m.blend = static_cast<uint8_t>(d.blend);
    m.texturewrap = static_cast<uint8_t>(d.wrap);
    m.constantalpha = d.constantalpha;
    m.depthfunc = static_cast<uint8_t>(d.depthfunc);
    m.envmapcolor = rgbv(d.envcolor);
    m.envmapalpha = d.envalpha;
    m.envmapblend = d.envblend;
    m.magtype = d.magtype;
    m.texturedepth = 32;
    // The complement of constantalpha: 0.25 there gives 0.75 here.
    m.transparency = 1 - d.constantalpha;
  }
  vtl_newobjects(s, static_cast<int32_t>(def.objects.size()));
  for (size_t i = 0; i < def.objects.size(); ++i) {
    const ObjDef& d = def.objects[i];
    int32_t idx = static_cast<int32_t>(i);
    // Checked before the index is stored, since ObjDef::material is a plain position in
    // def.materials.
    if (d.material < 0 || d.material >= static_cast<int>(def.materials.size())) {
      error = def.name + ": object " + d.name + " names a missing material";
      return false;
    }
    // Normals and texture coordinates are padded to one per vertex: missing ones become (0, 0, 1)
    // and (0, 0), and surplus ones are dropped.
    std::vector<VTL_VECTOR> v, n;
    std::vector<VTL_TEXTCOORD> uv;
    std::vector<VTL_FACE> f;
    for (size_t k = 0; k < d.mesh.pos.size(); ++k) {
      v.push_back(vec(d.mesh.pos[k]));
      n.push_back(vec(k < d.mesh.nrm.size() ? d.mesh.nrm[k] : Vec3{0, 0, 1}));
      uv.push_back(k < d.mesh.uv.size() ? VTL_TEXTCOORD{d.mesh.uv[k].x, d.mesh.uv[k].y} : VTL_TEXTCOORD{0, 0});
    }
    for (auto t : d.mesh.tri) f.push_back(VTL_FACE{t[0], t[1], t[2]});
    if (!vtl_setmesh(s, idx, v, f) || !vtl_setnormals(s, idx, n) || !vtl_setuvs(s, idx, uv)) {
      error = def.name + ": mesh of " + d.name + " refused";
      return false;
    }
    // An empty track is valid and simply sets no positions; only a track the engine refuses fails
    // the build.
    if (!d.positions.empty() && !vtl_setpositions(s, idx, d.positions)) {
      error = def.name + ": track of " + d.name + " refused";
      return false;
    }
    VTL_OBJECT& o = s.objects[i];
    vtl_setstr(o.name, d.name);
    o.material = d.material;
    o.passno = d.passno;
    o.visible = d.visible;
    o.backfacecull = d.cull;
    o.distancemode = static_cast<uint8_t>(d.distancemode);
    o.pivot = vec(d.pivot);
    o.texturescroll = vec(d.scroll);
    // Writes only the diagonal, so an identity matrix depends on the other elements already being
    // zero.
    for (int r = 0; r < 4; ++r) o.matrix.m[r][r] = 1;
    o.fogenabled = d.fog.enabled;
    o.fogmode = static_cast<uint8_t>(d.fog.mode);
    o.fogparam = VTL_FOGPARAM{d.fog.density, d.fog.start, d.fog.end};
    o.fogcolor = VTL_RGBA{d.fog.r, d.fog.g, d.fog.b, d.fog.a};
    VTL_PARTICLEDATA& p = o.particledata;
    p.particleenabled = d.particle.enabled;
    p.deltavector = vec(d.particle.velocity);
    p.deltavectorspread = vec(d.particle.spread);
    p.color = rgbv(d.particle.color);
    p.colorspread = VTL_RGB{0, 0, 0};
    p.colorattrib = static_cast<uint8_t>(d.particle.look);
    p.power = d.particle.power;
    p.deltapower = d.particle.decay;
    p.newparticle = d.particle.perframe;
    vtl_setstr(p.particletexture, d.particle.texture);
    p.size = d.particle.size;
  }
  // All eight slots are filled, disabled lights included; unnamed ones become light0 to light7.
  for (int i = 0; i < 8; ++i) {
    const LightDef& d = def.lights[i];
    VTL_LIGHT& l = s.lights[i];
    vtl_setstr(l.name, d.name.empty() ? "light" + std::to_string(i) : d.name);
    l.enabled = d.enabled;
    l.pos = vec(d.pos);
    l.ambient = rgbv(d.ambient), l.diffuse = rgbv(d.diffuse), l.specular = rgbv(d.specular);
    if (!d.positions.empty() && !vtl_setlightpositions(s, i, d.positions)) {
      error = def.name + ": light track refused";
      return false;
    }
  }
  return true;
}

bool sb_write(const SceneDef& def, const std::string& dir, std::string& error) {
  VTL_SCENE s{};
  bool ok = sb_build(def, s, error);
  if (ok) {
    std::string path = dir + "/" + def.name + ".vtl";
    ok = vtl_writescene(s, path.c_str());
    if (!ok) error = "cannot write " + path;
  }
  // Runs on failure too, because a build that stops halfway may already have allocated arrays.
  vtl_freescene(s);
  return ok;
}

std::vector<std::string> sb_textures(const SceneDef& def) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& n) {
    // insert reports true only for a new name, so glow.tga, used by two part3 materials, is listed
    // once, in order of first mention.
    if (!n.empty() && n != "$framebuffer$.jpg" && seen.insert(n).second) out.push_back(n);
  };
  for (const auto& m : def.materials) {
    add(m.texture);
    add(m.envmap);
  }
  for (const auto& o : def.objects) add(o.particle.texture);
  return out;
}

// Every call builds all twelve scenes afresh, meshes included.
std::vector<SceneDef> sb_all_scenes() {
  return {scene_part1(), scene_part2a(), scene_part2b(), scene_kockak(), scene_part1b(), scene_part3(),
          scene_part4(), scene_part6(), scene_part3crashed(), scene_areena(), scene_areenanight(), scene_part5()};
}
