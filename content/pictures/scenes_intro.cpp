// The opening scenes: the two sun rings on white (part1, part1b) and the
// spinning platform in cyan and steel blue (part2a, part2b, kockak).
#include "scenebuild.h"

#include <cmath>

namespace {

MatDef gold_material() {
  MatDef m;
  m.name = "sun gold";
  m.texture = "gold.tga";
  m.envmap = "envgold.tga";
  m.ambient = {0.42f, 0.3f, 0.12f};
  m.diffuse = {1.0f, 0.78f, 0.42f};
  m.specular = {1.0f, 0.95f, 0.8f};
  m.shine = 50;
  m.envcolor = {0.55f, 0.45f, 0.3f};
  return m;
}

// A sun ring: a torus with flat tapered rays around it, lying in the xy plane.
Mesh sun_ring(float R, float tube, int rays, float ray_in, float ray_out, float ray_w) {
  Mesh m = geo_torus(R, tube, 96, 12);
  for (int k = 0; k < rays; ++k) {
    float a = k * 360.0f / rays;
    std::vector<Vec2> ray = {{ray_in, -ray_w}, {ray_out, 0}, {ray_in, ray_w}};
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
  MatDef shadow;
  shadow.name = "soft shadow";
  shadow.texture = "softshadow.tga";
  shadow.lit = false;
  shadow.ambient = {1, 1, 1};
  shadow.blend = 2;
  shadow.depthtest = 1;
  shadow.wrap = 1;
  int shadow_m = s.add_material(shadow);
  MatDef orbit;
  orbit.name = "orbit line";
  orbit.lit = false;
  orbit.ambient = {0.62f, 0.42f, 0.15f};
  orbit.constantalpha = 0.55f;
  orbit.blend = 2;
  orbit.depthtest = 1;
  int orbit_m = s.add_material(orbit);
  MatDef bead = gold_material();
  bead.name = "bead";
  bead.texture = "";
  bead.diffuse = {0.95f, 0.6f, 0.25f};
  int bead_m = s.add_material(bead);

  // 0 and 1: the two spinning rings, each about its own centre.
  ObjDef big = sb_object("sun ring", sun_ring(110, 7, 24, 124, 158, 7), gold);
  big.pivot = {0, 0, 0};
  s.add_object(big);
  Mesh small_mesh = sun_ring(58, 5, 12, 68, 92, 6);
  geo_translate(small_mesh, {78, 52, 26});
  ObjDef small = sb_object("moon ring", small_mesh, gold);
  small.pivot = {78, 52, 26};
  s.add_object(small);
  // 2: the sun's core, a flattened sphere inside the big ring.
  Xform flat;
  flat.scale = {1, 1, 0.32f};
  ObjDef core_o = sb_object("sun core", geo_transformed(geo_sphere(44, 32, 16), flat), core_m);
  s.add_object(core_o);
  // 3: the soft shadow on the ground, drawn after the solids.
  ObjDef sh = sb_object("shadow", geo_plane(560, 560, 1, 1), shadow_m);
  geo_translate(sh.mesh, {30, 20, -60});
  sh.passno = 1;
  s.add_object(sh);
  // 4: thin orbit lines.
  Mesh orbits = geo_annulus(196, 198.5f, 128, -58);
  geo_append(orbits, geo_annulus(248, 249.5f, 128, -58));
  ObjDef orb = sb_object("orbits", orbits, orbit_m);
  orb.passno = 1;
  orb.cull = false;
  s.add_object(orb);
  // 5: beads on the inner orbit.
  Mesh beads;
  for (int k = 0; k < 10; ++k) {
    Xform x;
    float a = k * 2 * GEO_PI / 10;
    x.move = {197 * std::cos(a), 197 * std::sin(a), -52};
    geo_append(beads, geo_sphere(k % 3 == 0 ? 7.0f : 4.5f, 16, 8), x);
  }
  s.add_object(sb_object("beads", beads, bead_m));

  s.lights[0] = LightDef{"key", true, {-300, -420, 650}, {0.25f, 0.2f, 0.15f}, {1.0f, 0.92f, 0.8f}, {1, 1, 1}, {}};
  s.lights[1] = LightDef{"fill", true, {420, 260, 180}, {0, 0, 0}, {0.3f, 0.32f, 0.4f}, {0.2f, 0.2f, 0.25f}, {}};
  s.lights[2] = LightDef{"rim", true, {0, 500, 300}, {0, 0, 0}, {0.5f, 0.35f, 0.2f}, {0.5f, 0.4f, 0.3f}, {}};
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

// The platform of the spin. with_hub: the part2a centre (hub and inner
// ring); part2b leaves the centre free for the cube field.
SceneDef spin_world(const std::string& name, bool with_hub, bool steel) {
  SceneDef s;
  s.name = name;
  MatDef tiles;
  tiles.name = "tiles";
  tiles.texture = steel ? "tiles_steel.tga" : "tiles_cyan.tga";
  tiles.utile = 6;
  tiles.ambient = {0.25f, 0.3f, 0.35f};
  tiles.diffuse = {0.85f, 0.95f, 1.0f};
  tiles.specular = {0.5f, 0.6f, 0.7f};
  tiles.shine = 30;
  int tiles_m = s.add_material(tiles);
  MatDef chrome;
  chrome.name = "chrome";
  chrome.texture = "steel.tga";
  chrome.envmap = "envsky.tga";
  chrome.ambient = {0.2f, 0.25f, 0.3f};
  chrome.diffuse = {0.6f, 0.7f, 0.8f};
  chrome.specular = {1, 1, 1};
  chrome.shine = 80;
  chrome.envcolor = {0.6f, 0.75f, 0.85f};
  int chrome_m = s.add_material(chrome);
  MatDef glow;
  glow.name = "rim glow";
  glow.texture = "glowring.tga";
  glow.lit = false;
  glow.ambient = steel ? Col3{0.45f, 0.6f, 0.95f} : Col3{0.3f, 0.9f, 1.0f};
  glow.blend = 1;
  glow.depthtest = 1;
  glow.utile = 4;
  int glow_m = s.add_material(glow);
  MatDef glass;
  glass.name = "glass";
  glass.lit = false;
  glass.ambient = steel ? Col3{0.5f, 0.6f, 0.8f} : Col3{0.4f, 0.85f, 1.0f};
  glass.constantalpha = 0.3f;
  glass.blend = 2;
  glass.depthtest = 1;
  int glass_m = s.add_material(glass);
  MatDef spoke;
  spoke.name = "spokes";
  spoke.ambient = {0.1f, 0.14f, 0.2f};
  spoke.diffuse = steel ? Col3{0.35f, 0.42f, 0.55f} : Col3{0.2f, 0.45f, 0.55f};
  spoke.specular = {0.6f, 0.7f, 0.8f};
  spoke.shine = 40;
  int spoke_m = s.add_material(spoke);

  auto ring = [&](const char* nm, float r0, float r1, float z, float scroll) {
    Mesh m = geo_annulus(r0, r1, 96, z);
    // A rim under the annulus gives the ring some thickness.
    Mesh rim = geo_cylinder(r1, z - 8, z, 96, false);
    geo_append(m, rim);
    ObjDef o = sb_object(nm, m, tiles_m);
    o.scroll = {scroll, 0, 0};
    return o;
  };
  if (with_hub) s.add_object(ring("ring a", 62, 122, 0, 0.0008f));
  s.add_object(ring("ring b", 150, 212, -6, -0.0005f));
  s.add_object(ring("ring c", 238, 300, -12, 0.0003f));
  Mesh pillars;
  for (int k = 0; k < 8; ++k) {
    float a = k * 2 * GEO_PI / 8 + GEO_PI / 8;
    Xform x;
    x.move = {335 * std::cos(a), 335 * std::sin(a), -20};
    geo_append(pillars, geo_cylinder(13, 0, 150 + 40 * (k % 2), 24), x);
    Xform cap;
    cap.move = x.move + Vec3{0, 0, 150.0f + 40 * (k % 2)};
    geo_append(pillars, geo_sphere(18, 20, 10), cap);
  }
  s.add_object(sb_object("pillars", pillars, chrome_m));
  if (with_hub) {
    Mesh hub = geo_sphere(40, 32, 16);
    geo_translate(hub, {0, 0, 30});
    Xform t;
    t.move = {0, 0, 30};
    geo_append(hub, geo_torus(52, 5, 64, 10), t);
    s.add_object(sb_object("hub", hub, chrome_m));
  }
  Mesh spokes;
  for (int k = 0; k < 6; ++k) {
    Xform x;
    x.rot_deg = {0, 0, k * 60.0f};
    geo_append(spokes, geo_box({with_hub ? 40.0f : 140.0f, -6, -26}, {320, 6, -16}), x);
  }
  s.add_object(sb_object("spokes", spokes, spoke_m));
  ObjDef glow_o = sb_object("rim glow", geo_annulus(300, 350, 96, -10), glow_m);
  glow_o.passno = 1;
  glow_o.cull = false;
  glow_o.scroll = {0.001f, 0, 0};
  s.add_object(glow_o);
  Mesh panes;
  for (int k = 0; k < 12; ++k) {
    float a = k * 2 * GEO_PI / 12;
    Xform x;
    x.rot_deg = {0, 0, k * 30.0f + 90};
    x.move = {262 * std::cos(a), 262 * std::sin(a), 40.0f + 25 * (k % 3)};
    geo_append(panes, geo_box({-30, -1.5f, -20}, {30, 1.5f, 20}), x);
  }
  ObjDef panes_o = sb_object("glass panes", panes, glass_m);
  panes_o.passno = 1;
  panes_o.cull = false;
  s.add_object(panes_o);

  s.lights[0] = LightDef{"key", true, {-400, -500, 900}, {0.2f, 0.25f, 0.3f}, {0.9f, 0.95f, 1.0f}, {1, 1, 1}, {}};
  s.lights[1] = LightDef{"cyan", true, {500, 300, 250}, {0, 0, 0}, {0.2f, 0.6f, 0.8f}, {0.3f, 0.6f, 0.7f}, {}};
  s.lights[2] = LightDef{"low", true, {0, 0, -300}, {0, 0, 0}, {0.15f, 0.25f, 0.4f}, {0, 0, 0}, {}};
  s.fov = 0.9f;
  s.near_ = 10;
  s.far_ = 5000;
  return s;
}

const VTL_KEYVECTOR spin_hand_over_pos = key(0, 380, -230, 330);
const VTL_KEYVECTOR spin_hand_over_target = key(0, 0, 0, 10);

} // namespace

SceneDef scene_part2a() {
  SceneDef s = spin_world("part2a", true, false);
  // From high above down to the angle where the world turns (id 7 draws 1000).
  VTL_KEYVECTOR end_pos = spin_hand_over_pos, end_target = spin_hand_over_target;
  end_pos.time = end_target.time = 1000;
  s.cam_pos = {key(0, 40, -200, 760), key(300, 260, -330, 620), key(650, 420, -180, 450), end_pos};
  s.cam_target = {key(0, 0, 0, 0), key(500, 0, 0, 0), end_target};
  return s;
}

SceneDef scene_part2b() {
  SceneDef s = spin_world("part2b", false, true);
  // Starts where part2a ended; then circles low around the cube field (id 6).
  // (inside the ring of pillars at radius 335, so none passes the lens)
  s.cam_pos = {spin_hand_over_pos, key(250, 150, -250, 250), key(500, -90, -260, 210), key(750, -250, -110, 230),
               key(1000, -220, 160, 270)};
  s.cam_target = {spin_hand_over_target, key(500, 0, 0, 20), key(1000, 0, 0, 30)};
  return s;
}

SceneDef scene_kockak() {
  SceneDef s;
  s.name = "kockak";
  // No textures are loaded for this scene: plain lit colours only.
  const Col3 colours[4] = {{0.3f, 0.85f, 1.0f}, {0.45f, 0.55f, 0.75f}, {0.9f, 0.95f, 1.0f}, {0.2f, 0.45f, 0.9f}};
  for (int c = 0; c < 4; ++c) {
    MatDef m;
    m.name = "cube " + std::to_string(c);
    m.ambient = {colours[c].r * 0.25f, colours[c].g * 0.25f, colours[c].b * 0.25f};
    m.diffuse = colours[c];
    m.specular = {1, 1, 1};
    m.shine = 60;
    s.add_material(m);
  }
  MatDef plate;
  plate.name = "plate";
  plate.ambient = {0.05f, 0.07f, 0.1f};
  plate.diffuse = {0.25f, 0.3f, 0.4f};
  plate.specular = {0.6f, 0.7f, 0.8f};
  plate.shine = 30;
  int plate_m = s.add_material(plate);
  // 25 cubes on a 5 x 5 grid; object 24 is the plate they stand on, so the
  // cube that would be 24 comes last (25).
  auto cube = [&](int n) {
    int i = n % 5, j = n / 5;
    float x = (i - 2) * 46.0f, y = (j - 2) * 46.0f, h = 30 + 8 * ((i * 7 + j * 3) % 4);
    ObjDef o = sb_object("cube " + std::to_string(n), geo_box({x - 17, y - 17, 4}, {x + 17, y + 17, 4 + h}),
                         (i + j) % 4);
    o.pivot = {x, y, 4};
    return o;
  };
  for (int n = 0; n < 24; ++n) s.add_object(cube(n));
  ObjDef base = sb_object("plate", geo_cylinder(136, -4, 3, 64), plate_m);
  s.add_object(base);
  s.add_object(cube(24));
  s.lights[0] = LightDef{"key", true, {-400, -500, 900}, {0.2f, 0.25f, 0.3f}, {0.9f, 0.95f, 1.0f}, {1, 1, 1}, {}};
  s.lights[1] = LightDef{"cyan", true, {500, 300, 250}, {0, 0, 0}, {0.2f, 0.6f, 0.8f}, {0.3f, 0.6f, 0.7f}, {}};
  // Its own camera (replaced by part2b's at load).
  s.cam_pos = {spin_hand_over_pos, key(1000, -220, 160, 270)};
  s.cam_target = {spin_hand_over_target, key(1000, 0, 0, 30)};
  s.fov = 0.9f;
  s.near_ = 10;
  s.far_ = 5000;
  return s;
}
