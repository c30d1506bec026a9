// The opening scenes: the two sun rings on white (part1, part1b) and the
// spinning platform in cyan and steel blue (part2a, part2b, kockak).
#include "scene_beats.h"
#include "scenebuild.h"

#include <algorithm>

#include <cmath>

namespace {

MatDef gold_material() {
  return {.name = "sun gold",
          .texture = "gold.tga",
          .envmap = "envgold.tga",
          .ambient = {0.42f, 0.3f, 0.12f},
          .diffuse = {1.0f, 0.78f, 0.42f},
          .specular = {1.0f, 0.95f, 0.8f},
          .shine = 50,
          .envcolor = {0.55f, 0.45f, 0.3f}};
}

// A sun ring: a torus with flat tapered rays around it, lying in the xy plane.
Mesh sun_ring(float R, float tube, int rays, float ray_in, float ray_out, float ray_w) {
  Mesh m = geo_torus(R, tube, 96, 12);
  for (int k = 0; k < rays; ++k) {
    float a = k * 360.0f / rays;
    // One long ray marks the turn, which a ring of equal rays would hide.
    float out = k == 0 ? ray_out * 1.3f : ray_out, w = k == 0 ? ray_w * 1.6f : ray_w;
    std::vector<Vec2> ray = {{ray_in, -w}, {out, 0}, {ray_in, w}};
    Xform x;
    x.rot_deg = {0, 0, a};
    geo_append(m, geo_extrude(ray, -tube * 0.35f, tube * 0.35f), x);
  }
  // Spokes tie the rays to the ring so the piece reads as one emblem.
  for (int k = 0; k < rays / 2; ++k) {
    Xform x;
    x.rot_deg = {0, 0, k * 720.0f / rays + 180.0f / rays};
    geo_append(m, geo_box({R * 0.55f, -tube * 0.3f, -tube * 0.25f}, {R - tube * 0.5f, tube * 0.3f, tube * 0.25f}), x);
  }
  return m;
}

// The world of the intro; the camera sets differ between part1 and part1b.
SceneDef sun_world(const std::string& name) {
  SceneDef s;
  s.name = name;
  int gold = s.add_material(gold_material());
  MatDef core = gold_material();
  core.name = "sun core";
  core.texture = "suncore.tga";
  core.ambient = {0.55f, 0.35f, 0.1f};
  core.envcolor = {0.7f, 0.55f, 0.3f};
  int core_m = s.add_material(core);
  int shadow_m = s.add_material({.name = "soft shadow",
                                 .texture = "softshadow.tga",
                                 .ambient = {1, 1, 1},
                                 .lit = false,
                                 .depthtest = VTL_DEPTH_TEST_ONLY,
                                 .blend = BLEND_ALPHA,
                                 .wrap = VTL_WRAP_CLAMP});
  int orbit_m = s.add_material({.name = "orbit line",
                                .ambient = {0.62f, 0.42f, 0.15f},
                                .lit = false,
                                .depthtest = VTL_DEPTH_TEST_ONLY,
                                .blend = BLEND_ALPHA,
                                .constantalpha = 0.55f});
  MatDef bead = gold_material();
  bead.name = "bead";
  bead.texture = "";
  bead.diffuse = {0.95f, 0.6f, 0.25f};
  int bead_m = s.add_material(bead);

  // 0 and 1: the two spinning rings, each about its own centre.
  s.add_object({.name = "sun ring", .mesh = sun_ring(110, 7, 24, 124, 158, 7), .material = gold, .pivot = {0, 0, 0}});
  s.add_object({.name = "moon ring",
                .mesh = geo_moved(sun_ring(58, 5, 12, 68, 92, 6), {78, 52, 26}),
                .material = gold,
                .pivot = {78, 52, 26}});
  // 2: the sun's core, a flattened sphere inside the big ring.
  s.add_object({.name = "sun core",
                .mesh = geo_transformed(geo_sphere(44, 32, 16), {.scale = {1, 1, 0.32f}}),
                .material = core_m});
  // 3: the soft shadow on the ground, drawn after the solids.
  s.add_object({.name = "shadow",
                .mesh = geo_moved(geo_plane(560, 560, 1, 1), {30, 20, -60}),
                .material = shadow_m,
                .passno = 1});
  // 4: thin orbit lines.
  Mesh orbits = geo_annulus(196, 198.5f, 128, -58);
  geo_append(orbits, geo_annulus(248, 249.5f, 128, -58));
  s.add_object({.name = "orbits", .mesh = orbits, .material = orbit_m, .passno = 1, .cull = false});
  // 5: beads on the inner orbit.
  Mesh beads;
  for (int k = 0; k < 10; ++k) {
    float a = k * 2 * GEO_PI / 10;
    geo_append(beads, geo_sphere(k % 3 == 0 ? 7.0f : 4.5f, 16, 8),
               {.move = {197 * std::cos(a), 197 * std::sin(a), -52}});
  }
  s.add_object({.name = "beads", .mesh = beads, .material = bead_m});

  s.lights[0] = {.name = "key",
                 .enabled = true,
                 .pos = {-300, -420, 650},
                 .ambient = {0.25f, 0.2f, 0.15f},
                 .diffuse = {1.0f, 0.92f, 0.8f},
                 .specular = {1, 1, 1}};
  s.lights[1] = {.name = "fill",
                 .enabled = true,
                 .pos = {420, 260, 180},
                 .diffuse = {0.3f, 0.32f, 0.4f},
                 .specular = {0.2f, 0.2f, 0.25f}};
  s.lights[2] = {.name = "rim",
                 .enabled = true,
                 .pos = {0, 500, 300},
                 .diffuse = {0.5f, 0.35f, 0.2f},
                 .specular = {0.5f, 0.4f, 0.3f}};
  s.fov = 0.85f;
  s.near_ = 10;
  s.far_ = 4000;
  return s;
}

} // namespace

SceneDef scene_part1() {
  SceneDef s = sun_world("part1");
  // Key 0 frames both rings (id 1 draws only that); 0..1000 is id 2's glide.
  s.cam_pos = {key(0, 10, -330, 360), key(350, -140, -300, 290), key(700, -250, -190, 230), key(1000, -300, -40, 200)};
  s.cam_target = {key(0, 25, 15, -10), key(350, 30, 20, -5), key(700, 35, 25, 0), key(1000, 40, 25, 5)};
  return s;
}

SceneDef scene_part1b() {
  SceneDef s = sun_world("part1b");
  // Closer, looking across at the small ring that flips.
  s.cam_pos = {key(0, 150, -160, 150), key(1000, 120, -190, 170)};
  s.cam_target = {key(0, 60, 40, 10), key(1000, 55, 40, 15)};
  return s;
}

namespace {

// The spin's kick: four to the bar until bar 22, bar 22 in half time, none
// in bar 23.
bool spin_kick(const SceneBeat& b) { return b.bar < 22 || (b.bar == 22 && b.beat % 2 == 0); }

// The key and the cyan light of the platform, also on the cubes standing on
// it. The cyan light answers the kick: above the platform on the beat, it
// sinks below the platform's top over half a beat, so the tiles and the
// cubes' tops flash cyan and fade.
void spin_lights(SceneDef& s, const std::vector<SceneBeat>& beats) {
  s.lights[0] = {.name = "key",
                 .enabled = true,
                 .pos = {-400, -500, 900},
                 .ambient = {0.2f, 0.25f, 0.3f},
                 .diffuse = {0.9f, 0.95f, 1.0f},
                 .specular = {1, 1, 1}};
  const Vec3 up{500, 300, 260}, down{500, 300, -160};
  const std::vector<PulseStep> pulse = {{0, up.x, up.y, up.z}, {0.5, down.x, down.y, down.z}};
  s.lights[1] = {.name = "cyan",
                 .enabled = true,
                 .pos = down,
                 .diffuse = {0.3f, 0.8f, 1.0f},
                 .specular = {0.4f, 0.8f, 0.9f},
                 .positions = beat_track(beats, [&](const SceneBeat& b) { return spin_kick(b) ? &pulse : nullptr; },
                                         key(0, down))};
}

// Rings of light that rise from the platform on the kicks: a wide one on
// the bar line, a small one round the centre on the other beats. Between
// the kicks they wait far above, past the far plane.
void spin_rings(SceneDef& s, int glow_m, const std::vector<SceneBeat>& beats) {
  const std::vector<PulseStep> rise = {{0, 0, 0, 0}, {0.75, 0, 0, 300}};
  const VTL_KEYVECTOR away = key(0, 0, 0, 100000);
  s.add_object({.name = "bar ring",
                .mesh = geo_annulus(290, 318, 96, 0),
                .material = glow_m,
                .passno = 1,
                .cull = false,
                .positions = beat_track(beats, [&](const SceneBeat& b) { return spin_kick(b) && b.beat == 0 ? &rise : nullptr; },
                                        away)});
  s.add_object({.name = "beat ring",
                .mesh = geo_annulus(150, 168, 64, 0),
                .material = glow_m,
                .passno = 1,
                .cull = false,
                .positions = beat_track(beats, [&](const SceneBeat& b) { return spin_kick(b) && b.beat != 0 ? &rise : nullptr; },
                                        away)});
}

// The platform of the spin. with_hub: the part2a centre (hub and inner
// ring); part2b leaves the centre free for the cube field.
SceneDef spin_world(const std::string& name, bool with_hub, bool steel, const std::vector<SceneBeat>& beats) {
  SceneDef s;
  s.name = name;
  int tiles_m = s.add_material({.name = "tiles",
                                .texture = steel ? "tiles_steel.tga" : "tiles_cyan.tga",
                                .utile = 6,
                                .ambient = {0.25f, 0.3f, 0.35f},
                                .diffuse = {0.85f, 0.95f, 1.0f},
                                .specular = {0.5f, 0.6f, 0.7f},
                                .shine = 30});
  int chrome_m = s.add_material({.name = "chrome",
                                 .texture = "steel.tga",
                                 .envmap = "envsky.tga",
                                 .ambient = {0.2f, 0.25f, 0.3f},
                                 .diffuse = {0.6f, 0.7f, 0.8f},
                                 .specular = {1, 1, 1},
                                 .shine = 80,
                                 .envcolor = {0.6f, 0.75f, 0.85f}});
  int glow_m = s.add_material({.name = "rim glow",
                               .texture = "glowring.tga",
                               .utile = 4,
                               .ambient = steel ? Col3{0.45f, 0.6f, 0.95f} : Col3{0.3f, 0.9f, 1.0f},
                               .lit = false,
                               .depthtest = VTL_DEPTH_TEST_ONLY,
                               .blend = BLEND_ADD});
  int glass_m = s.add_material({.name = "glass",
                                .ambient = steel ? Col3{0.5f, 0.6f, 0.8f} : Col3{0.4f, 0.85f, 1.0f},
                                .lit = false,
                                .depthtest = VTL_DEPTH_TEST_ONLY,
                                .blend = BLEND_ALPHA,
                                .constantalpha = 0.3f});
  int spoke_m = s.add_material({.name = "spokes",
                                .ambient = {0.1f, 0.14f, 0.2f},
                                .diffuse = steel ? Col3{0.35f, 0.42f, 0.55f} : Col3{0.2f, 0.45f, 0.55f},
                                .specular = {0.6f, 0.7f, 0.8f},
                                .shine = 40});

  auto ring = [&](const char* nm, float r0, float r1, float z, float scroll) {
    Mesh m = geo_annulus(r0, r1, 96, z);
    // A rim under the annulus gives the ring some thickness.
    geo_append(m, geo_cylinder(r1, z - 8, z, 96, false));
    return ObjDef{.name = nm, .mesh = m, .material = tiles_m, .scroll = {scroll, 0, 0}};
  };
  if (with_hub) s.add_object(ring("ring a", 62, 122, 0, 0.0008f));
  s.add_object(ring("ring b", 150, 212, -6, -0.0005f));
  s.add_object(ring("ring c", 238, 300, -12, 0.0003f));
  Mesh pillars;
  for (int k = 0; k < 8; ++k) {
    float a = k * 2 * GEO_PI / 8 + GEO_PI / 8, h = 150.0f + 40 * (k % 2);
    Vec3 foot{335 * std::cos(a), 335 * std::sin(a), -20};
    geo_append(pillars, geo_cylinder(13, 0, h, 24), {.move = foot});
    geo_append(pillars, geo_sphere(18, 20, 10), {.move = foot + Vec3{0, 0, h}});
  }
  s.add_object({.name = "pillars", .mesh = pillars, .material = chrome_m});
  if (with_hub) {
    Mesh hub = geo_moved(geo_sphere(40, 32, 16), {0, 0, 30});
    geo_append(hub, geo_torus(52, 5, 64, 10), {.move = {0, 0, 30}});
    s.add_object({.name = "hub", .mesh = hub, .material = chrome_m});
  }
  Mesh spokes;
  for (int k = 0; k < 6; ++k)
    geo_append(spokes, geo_box({with_hub ? 40.0f : 140.0f, -6, -26}, {320, 6, -16}), {.rot_deg = {0, 0, k * 60.0f}});
  s.add_object({.name = "spokes", .mesh = spokes, .material = spoke_m});
  s.add_object({.name = "rim glow",
                .mesh = geo_annulus(300, 350, 96, -10),
                .material = glow_m,
                .passno = 1,
                .cull = false,
                .scroll = {0.001f, 0, 0}});
  Mesh panes;
  for (int k = 0; k < 12; ++k) {
    float a = k * 2 * GEO_PI / 12;
    geo_append(panes, geo_box({-30, -1.5f, -20}, {30, 1.5f, 20}),
               {.rot_deg = {0, 0, k * 30.0f + 90}, .move = {262 * std::cos(a), 262 * std::sin(a), 40.0f + 25 * (k % 3)}});
  }
  s.add_object({.name = "glass panes", .mesh = panes, .material = glass_m, .passno = 1, .cull = false});

  spin_rings(s, glow_m, beats);
  spin_lights(s, beats);
  s.lights[2] = {.name = "low", .enabled = true, .pos = {0, 0, -300}, .diffuse = {0.15f, 0.25f, 0.4f}};
  s.fov = 0.9f;
  s.near_ = 10;
  s.far_ = 5000;
  return s;
}

// Where cube n of kockak stands on the plate (5 x 5, 46 apart).
Vec2 cube_xy(int n) { return Vec2{(n % 5 - 2) * 46.0f, (n / 5 - 2) * 46.0f}; }

// The soft shadows of kockak's 25 cubes on its plate, one blended quad each.
// kockak loads no textures, so they are part2b's: id 6 draws part2b after
// the cubes, with the same camera into the same depth buffer. Id 7 draws
// part2b at time 0, before the cubes come: parked then.
ObjDef cube_shadows(int material) {
  Mesh m;
  const float r = 25, z = 3.6f;
  for (int n = 0; n < 25; ++n) {
    const Vec2 p = cube_xy(n);
    geo_append(m, geo_quad({p.x - r, p.y - r, z}, {p.x + r, p.y - r, z}, {p.x + r, p.y + r, z}, {p.x - r, p.y + r, z}));
  }
  return {.name = "cube shadows",
          .mesh = m,
          .material = material,
          .passno = 1,
          .cull = false,
          .positions = {key(0, 0, 0, -100000), key(1, 0, 0, 0)}};
}

const VTL_KEYVECTOR spin_hand_over_pos = key(0, 380, -230, 330);
const VTL_KEYVECTOR spin_hand_over_target = key(0, 0, 0, 10);

} // namespace

SceneDef scene_part2a() {
  SceneDef s = spin_world("part2a", true, false, scene_beats(5));
  // From high above down to the angle where the world turns (id 7 draws 1000).
  VTL_KEYVECTOR end_pos = spin_hand_over_pos, end_target = spin_hand_over_target;
  end_pos.time = end_target.time = 1000;
  s.cam_pos = {key(0, 40, -200, 760), key(300, 260, -330, 620), key(650, 420, -180, 450), end_pos};
  s.cam_target = {key(0, 0, 0, 0), key(500, 0, 0, 0), end_target};
  return s;
}

SceneDef scene_part2b() {
  SceneDef s = spin_world("part2b", false, true, scene_beats(6));
  s.add_object(cube_shadows(s.add_material({.name = "cube shadow",
                                            .texture = "blobshadow.tga",
                                            .ambient = {1, 1, 1},
                                            .lit = false,
                                            .depthtest = VTL_DEPTH_TEST_ONLY,
                                            .blend = BLEND_ALPHA,
                                            .wrap = VTL_WRAP_CLAMP,
                                            .depthfunc = DEPTH_LEQUAL})));
  // Starts where part2a ended; then circles low around the cube field (id 6).
  // (inside the ring of pillars at radius 335, so none passes the lens)
  s.cam_pos = {spin_hand_over_pos, key(250, 150, -250, 250), key(500, -90, -260, 210), key(750, -250, -110, 230),
               key(1000, -220, 160, 270)};
  s.cam_target = {spin_hand_over_target, key(500, 0, 0, 20), key(1000, 0, 0, 30)};
  return s;
}

namespace {

// A box from lo to hi with its edges rounded by radius b: each face a grid of
// 3 x 3 quads (the flat middle, the bevel strips, the corners) whose outer
// points are pulled onto the rounded surface, normals along the pull, so the
// edges catch the light. Smooth shading across the strip reads as a
// rounded edge; finer grids cost fill on a software GL for no visible gain
// at the size the cubes are seen.
Mesh bevel_box(Vec3 lo, Vec3 hi, float b) {
  Mesh m;
  const Vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
  // Grid lines of a face: the edges and where the bevel meets the flat.
  auto coord = [&](int i, float half) {
    const float at[4] = {-half, -half + b, half - b, half};
    return at[i];
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
      const float* hv = &h.x;
      int base = static_cast<int>(m.pos.size());
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          float p[3];
          p[axis] = sign * hv[axis];
          p[ua] = coord(i, hv[ua]);
          p[va] = coord(j, hv[va]);
          float in[3], d[3];
          for (int k = 0; k < 3; ++k) {
            in[k] = std::clamp(p[k], -hv[k] + b, hv[k] - b);
            d[k] = p[k] - in[k];
          }
          Vec3 n = normalize({d[0], d[1], d[2]});
          Vec3 q = Vec3{in[0], in[1], in[2]} + n * b;
          m.add_vertex(c + q, n, {float(i) / 3, float(j) / 3});
        }
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          int a = base + j * 4 + i;
          // Counter-clockwise seen from outside.
          if (sign > 0) m.add_quad(a, a + 1, a + 5, a + 4);
          else m.add_quad(a, a + 4, a + 5, a + 1);
        }
    }
  return m;
}

} // namespace

SceneDef scene_kockak() {
  SceneDef s;
  s.name = "kockak";
  // No textures are loaded for this scene: lit colours and rounded edges
  // that catch the key and the cyan light.
  const Col3 colours[4] = {{0.3f, 0.85f, 1.0f}, {0.45f, 0.55f, 0.75f}, {0.9f, 0.95f, 1.0f}, {0.2f, 0.45f, 0.9f}};
  for (int c = 0; c < 4; ++c) {
    const Col3 k = colours[c];
    s.add_material({.name = "cube " + std::to_string(c),
                    .ambient = {k.r * 0.3f, k.g * 0.3f, k.b * 0.3f},
                    .diffuse = k,
                    .specular = {1, 1, 1},
                    .shine = 40});
  }
  int plate_m = s.add_material({.name = "plate",
                                .ambient = {0.06f, 0.08f, 0.11f},
                                .diffuse = {0.3f, 0.36f, 0.46f},
                                .specular = {0.6f, 0.7f, 0.8f},
                                .shine = 30});
  int rim_m = s.add_material({.name = "plate rim",
                              .ambient = {0.12f, 0.16f, 0.22f},
                              .diffuse = {0.55f, 0.65f, 0.8f},
                              .specular = {1, 1, 1},
                              .shine = 60});

  // The cubes float over the plate: the routine bobs every object but 24 by
  // up to 40 either way, so each cube's track lifts it by 44 first; on the
  // kicks cubes hop (all of them on the bar line, every other one on the
  // other beats, in a checkerboard that swaps), a quick rise and a fall
  // over the beat.
  const float lift = 44;
  const std::vector<SceneBeat> beats = scene_beats(6);
  // The kick: four to the bar until bar 22, bar 22 in half time, none in 23.
  auto cell_of = [](int n) { return std::pair<int, int>{n % 5, n / 5}; };
  auto height = [](int i, int j) { return 30.0f + 8 * ((i * 7 + j * 3) % 4); };

  // 0: a bright rim round the plate's top: it never bobs (its phase is 0).
  // The cubes' shadows are drawn with part2b, which loads textures.
  s.add_object({.name = "plate rim", .mesh = geo_annulus(130, 136.5f, 64, 3.3f), .material = rim_m});

  // 25 cubes on a 5 x 5 grid at 1..23, 25 and 26; object 24 is the plate.
  auto cube = [&](int n) {
    auto [i, j] = cell_of(n);
    Vec2 p = cube_xy(n);
    float h = height(i, j);
    const bool on_white = (i + j) % 2 == 0;
    const std::vector<PulseStep> hop_big = {{0, 0, 0, lift}, {0.12, 0, 0, lift + 18}, {0.9, 0, 0, lift}};
    const std::vector<PulseStep> hop = {{0, 0, 0, lift}, {0.12, 0, 0, lift + 10}, {0.8, 0, 0, lift}};
    ObjDef o{.name = "cube " + std::to_string(n),
             .mesh = bevel_box({p.x - 15, p.y - 15, 4}, {p.x + 15, p.y + 15, 4 + h}, 4),
             .material = (i + j) % 4,
             .pivot = {p.x, p.y, 4}};
    o.positions = beat_track(beats,
                             [&](const SceneBeat& b) -> const std::vector<PulseStep>* {
                               if (!spin_kick(b)) return nullptr;
                               if (b.beat == 0) return &hop_big;
                               return (b.beat % 2 == 1) == on_white ? &hop : nullptr;
                             },
                             key(0, 0, 0, lift));
    return o;
  };
  for (int n = 1; n < 24; ++n) s.add_object(cube(n));
  Mesh plate = geo_cylinder(136, -4, 3, 64);
  s.add_object({.name = "plate", .mesh = plate, .material = plate_m});
  s.add_object(cube(0));
  s.add_object(cube(24));
  spin_lights(s, beats);
  // Its own camera (replaced by part2b's at load).
  s.cam_pos = {spin_hand_over_pos, key(1000, -220, 160, 270)};
  s.cam_target = {spin_hand_over_target, key(1000, 0, 0, 30)};
  s.fov = 0.9f;
  s.near_ = 10;
  s.far_ = 5000;
  return s;
}
