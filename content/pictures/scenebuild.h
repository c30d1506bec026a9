// Scenes as plain descriptions, turned into engine scene records and written
// with the engine's scene writer.
#pragma once

#include "geom.h"
#include "scene/scene.h"

#include <array>
#include <string>
#include <vector>

struct Col3 {
  float r = 1, g = 1, b = 1;
};

// Depth comparison of a material (VTL_MATERIAL::depthfunc).
enum DepthFunc : uint8_t { DEPTH_LESS = 0, DEPTH_LEQUAL = 1, DEPTH_EQUAL = 2, DEPTH_GREATER = 3, DEPTH_GEQUAL = 4 };

// Fade and size bits of a particle emitter (VTL_PARTICLEDATA::colorattrib),
// over the particle's life.
enum ParticleLook : uint8_t {
  PARTICLE_STEADY = 0,
  PARTICLE_FADE_OUT = 1,
  PARTICLE_SHRINK = 2,
  PARTICLE_FADE_IN = 4,
  PARTICLE_GROW = 8,
};
constexpr ParticleLook operator|(ParticleLook a, ParticleLook b) {
  return static_cast<ParticleLook>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

enum FogMode : uint8_t { FOG_LINEAR = 0, FOG_EXP = 1, FOG_EXP2 = 2 };

// Fields in the order of designated initializers: MatDef{.name = ..., .texture = ...}.
struct MatDef {
  std::string name;
  std::string texture;   // empty: untextured
  std::string envmap;    // empty: no environment pass
  float utile = 1, vtile = 1;
  Col3 ambient{0.2f, 0.2f, 0.2f}, diffuse{0.8f, 0.8f, 0.8f}, specular{0, 0, 0};
  int shine = 20;
  bool lit = true;
  float alphatest = 0;
  VtlDepthTest depthtest = VTL_DEPTH_TEST_AND_WRITE;
  BlendCode blend = BLEND_NONE;
  VtlWrap wrap = VTL_WRAP_REPEAT;
  float constantalpha = 1;
  DepthFunc depthfunc = DEPTH_LESS;
  Col3 envcolor{0.5f, 0.5f, 0.5f};
  float envalpha = 1;
  bool envblend = false;
  int magtype = 3;
};

struct ParticleDef {
  bool enabled = false;
  Vec3 velocity, spread;
  Col3 color{1, 1, 1};
  ParticleLook look = PARTICLE_STEADY;
  float power = 0, decay = 1;
  int perframe = 0;
  std::string texture;
  float size = 1;
};

struct FogDef {
  bool enabled = false;
  FogMode mode = FOG_LINEAR;
  float density = 0, start = 0, end = 1;
  float r = 0, g = 0, b = 0, a = 1;
};

struct ObjDef {
  std::string name;
  Mesh mesh;
  int material = 0;
  int passno = 0;
  bool visible = true;
  bool cull = true;
  int distancemode = 0;
  Vec3 pivot;
  std::vector<VTL_KEYVECTOR> positions;
  Vec3 scroll;
  FogDef fog;
  ParticleDef particle;
};

struct LightDef {
  std::string name;
  bool enabled = false;
  Vec3 pos;
  Col3 ambient{0, 0, 0}, diffuse{0, 0, 0}, specular{0, 0, 0};
  std::vector<VTL_KEYVECTOR> positions;
};

struct SceneDef {
  std::string name;
  float fov = 1.0f; // radians, vertical
  float near_ = 5, far_ = 5000;
  std::vector<VTL_KEYVECTOR> cam_pos, cam_target;
  float drawdistance = 100000;
  std::vector<MatDef> materials;
  std::vector<ObjDef> objects;
  std::array<LightDef, 8> lights;

  int add_material(const MatDef& m) {
    materials.push_back(m);
    return static_cast<int>(materials.size() - 1);
  }
  int add_object(ObjDef o) {
    objects.push_back(std::move(o));
    return static_cast<int>(objects.size() - 1);
  }
};

inline VTL_KEYVECTOR key(int t, float x, float y, float z) { return VTL_KEYVECTOR{t, x, y, z}; }
inline VTL_KEYVECTOR key(int t, Vec3 p) { return VTL_KEYVECTOR{t, p.x, p.y, p.z}; }

// One camera shot: from t0 to t1 of scene time the camera moves from pos0 to
// pos1 looking from target0 to target1.
struct Shot {
  int t0, t1;
  Vec3 pos0, pos1, target0, target1;
};
// A camera that cuts from shot to shot. Every shot's end keys are written
// twice: a zero-length segment is never interpolated, so the picture cuts
// at t1, and the ease vectors of each shot come from its own two keys only.
void sb_shots(SceneDef& s, const std::vector<Shot>& shots);
// A camera at a distance from a subject, seen from an azimuth (degrees about
// z, 0 looking along +y) and an elevation (degrees, positive looking down),
// turned so that the subject sits at screen_x (-1 left edge, 1 right edge)
// of a picture with this vertical field of view (radians).
struct Framing {
  Vec3 pos, target;
};
Framing sb_frame(Vec3 subject, float azimuth, float elevation, float distance, float screen_x, float fov);

// An invisible stand-in that only carries a particle emitter at pos (placed
// by a one-key position track, so it stays put when a routine zeroes pivots).
ObjDef sb_emitter(const std::string& name, Vec3 pos, int material, const ParticleDef& p);

// Builds the engine record (arrays from the engine's allocator); the caller
// frees it with vtl_freescene.
bool sb_build(const SceneDef& def, VTL_SCENE& out, std::string& error);
// Builds and writes data/NAME.vtl.
bool sb_write(const SceneDef& def, const std::string& dir, std::string& error);
// Every texture file a scene names (materials, environment maps, particles).
std::vector<std::string> sb_textures(const SceneDef& def);

// The twelve scenes.
SceneDef scene_part1();
SceneDef scene_part1b();
SceneDef scene_part2a();
SceneDef scene_part2b();
SceneDef scene_kockak();
SceneDef scene_part3();
SceneDef scene_part3crashed();
SceneDef scene_part4();
SceneDef scene_part6();
SceneDef scene_areena();
SceneDef scene_areenanight();
SceneDef scene_part5();
std::vector<SceneDef> sb_all_scenes();
