// The poster sphere's set (part6), the party hall by day and by night
// (areena, areenanight) and the sparks (part5).
#include "scenebuild.h"

#include <cmath>

SceneDef scene_part6() {
  SceneDef s;
  s.name = "part6";
  MatDef floor;
  floor.name = "floor glow";
  floor.texture = "glowring.tga";
  floor.lit = false;
  floor.ambient = {0.25f, 0.9f, 0.45f};
  floor.blend = 1;
  floor.depthtest = 1;
  floor.utile = 3;
  int floor_m = s.add_material(floor);
  MatDef chrome;
  chrome.name = "chrome";
  chrome.envmap = "envsky.tga";
  chrome.ambient = {0.1f, 0.2f, 0.12f};
  chrome.diffuse = {0.4f, 0.7f, 0.5f};
  chrome.specular = {1, 1, 1};
  chrome.shine = 90;
  chrome.envcolor = {0.5f, 0.9f, 0.6f};
  int chrome_m = s.add_material(chrome);
  MatDef orb;
  orb.name = "orbs";
  orb.texture = "glow.tga";
  orb.lit = false;
  orb.ambient = {0.6f, 1.0f, 0.7f};
  orb.blend = 1;
  orb.depthtest = 1;
  orb.alphatest = 0.02f;
  int orb_m = s.add_material(orb);

  const Vec3 block{10, -190, 160};
  ObjDef disc = sb_object("floor glow", geo_annulus(50, 170, 96, 0), floor_m);
  geo_translate(disc.mesh, block + Vec3{0, 0, -95});
  disc.passno = 1;
  disc.cull = false;
  disc.scroll = {0.0015f, 0, 0};
  s.add_object(disc);
  Mesh rings;
  Xform r1, r2;
  r1.rot_deg = {70, 0, 20};
  r1.move = block;
  r2.rot_deg = {-60, 30, 0};
  r2.move = block;
  geo_append(rings, geo_torus(118, 2.5f, 96, 8), r1);
  geo_append(rings, geo_torus(132, 2.0f, 96, 8), r2);
  s.add_object(sb_object("rings", rings, chrome_m));
  // Little glowing squares scattered around the block, drawn both sides.
  Mesh orbs;
  GeoRand g(66);
  for (int k = 0; k < 40; ++k) {
    Vec3 dir = normalize({g.range(-1, 1), g.range(-1, 1), g.range(-0.6f, 1)});
    Vec3 c = block + dir * g.range(170, 300);
    float r = g.range(3, 8);
    geo_append(orbs, geo_quad(c + Vec3{-r, 0, -r}, c + Vec3{r, 0, -r}, c + Vec3{r, 0, r}, c + Vec3{-r, 0, r}));
  }
  ObjDef orbs_o = sb_object("orbs", orbs, orb_m);
  orbs_o.passno = 1;
  orbs_o.cull = false;
  s.add_object(orbs_o);

  s.lights[0] = LightDef{"key", true, {-220, -520, 480}, {0.25f, 0.25f, 0.25f}, {1, 1, 0.95f}, {1, 1, 1}, {}};
  s.lights[1] = LightDef{"green", true, {260, 0, 100}, {0, 0, 0}, {0.3f, 1.0f, 0.5f}, {0.3f, 0.6f, 0.4f}, {}};
  s.lights[2] = LightDef{"pink", true, {-260, 60, 300}, {0, 0, 0}, {1.0f, 0.4f, 0.7f}, {0.5f, 0.3f, 0.4f}, {}};
  // Inside the sphere (radius 500 about (0, -200, -100)), on the block.
  s.cam_pos = {key(0, -70, -470, 240), key(350, 50, -485, 205), key(700, 80, -455, 265), key(1000, -20, -440, 280)};
  s.cam_target = {key(0, 10, -185, 150), key(500, 15, -190, 160), key(1000, 5, -185, 165)};
  s.fov = 0.95f;
  s.near_ = 5;
  s.far_ = 100000;
  return s;
}

namespace {

// The hall, built around its centre (-69, 36) on the ground z = 0.
SceneDef hall(const std::string& name, bool night) {
  SceneDef s;
  s.name = name;
  const Vec3 c{-69, 36, 0};
  auto at = [&](Mesh m) {
    geo_translate(m, c);
    return m;
  };
  float dim = night ? 0.35f : 1.0f;
  MatDef floor;
  floor.name = "hall floor";
  floor.texture = "hallfloor.tga";
  floor.utile = 8;
  floor.vtile = 6;
  floor.ambient = {0.3f * dim, 0.3f * dim, 0.32f * dim};
  floor.diffuse = {0.8f, 0.8f, 0.85f};
  floor.specular = {0.3f, 0.3f, 0.3f};
  int floor_m = s.add_material(floor);
  MatDef wall;
  wall.name = "walls";
  wall.texture = "hallwall.tga";
  wall.ambient = {0.35f * dim, 0.35f * dim, 0.4f * dim};
  wall.diffuse = night ? Col3{0.45f, 0.4f, 0.55f} : Col3{0.85f, 0.85f, 0.9f};
  int wall_m = s.add_material(wall);
  // The meadow is a plain lit colour: a huge textured plane seen at a
  // grazing angle is the most expensive thing to filter on a software GL.
  MatDef ground;
  ground.name = "meadow";
  ground.ambient = night ? Col3{0.03f, 0.04f, 0.06f} : Col3{0.16f, 0.24f, 0.1f};
  ground.diffuse = night ? Col3{0.12f, 0.16f, 0.2f} : Col3{0.35f, 0.55f, 0.22f};
  int ground_m = s.add_material(ground);
  MatDef steel;
  steel.name = "truss";
  steel.texture = "steel.tga";
  steel.envmap = "envsky.tga";
  steel.ambient = {0.2f * dim, 0.2f * dim, 0.22f * dim};
  steel.diffuse = {0.7f, 0.7f, 0.75f};
  steel.specular = {1, 1, 1};
  steel.shine = 60;
  steel.envcolor = night ? Col3{0.2f, 0.15f, 0.35f} : Col3{0.45f, 0.5f, 0.6f};
  int steel_m = s.add_material(steel);
  MatDef table;
  table.name = "tables";
  table.ambient = {0.25f * dim, 0.2f * dim, 0.15f * dim};
  table.diffuse = {0.85f, 0.75f, 0.6f};
  int table_m = s.add_material(table);
  MatDef machine;
  machine.name = "machines";
  machine.ambient = {0.08f, 0.08f, 0.1f};
  machine.diffuse = {0.3f, 0.3f, 0.35f};
  machine.specular = {0.6f, 0.6f, 0.7f};
  machine.shine = 40;
  int machine_m = s.add_material(machine);
  MatDef screen;
  screen.name = "monitors";
  screen.texture = "monitor.tga";
  screen.lit = false;
  screen.ambient = night ? Col3{1, 1, 1} : Col3{0.8f, 0.85f, 0.9f};
  screen.wrap = 1;
  int screen_m = s.add_material(screen);
  MatDef big;
  big.name = "big screen";
  big.texture = night ? "bigscreen_night.tga" : "bigscreen_day.tga";
  big.lit = false;
  big.ambient = {1, 1, 1};
  big.wrap = 1;
  int big_m = s.add_material(big);
  MatDef speaker;
  speaker.name = "speakers";
  speaker.texture = "speaker.tga";
  speaker.ambient = {0.15f * dim, 0.15f * dim, 0.15f * dim};
  speaker.diffuse = {0.6f, 0.6f, 0.6f};
  speaker.wrap = 1;
  int speaker_m = s.add_material(speaker);
  MatDef emit;
  emit.name = "emitter";
  emit.lit = false;
  int emit_m = s.add_material(emit);
  MatDef flag;
  flag.name = "banners";
  flag.texture = "banner.tga";
  flag.ambient = {0.4f * dim, 0.4f * dim, 0.4f * dim};
  flag.diffuse = {0.9f, 0.9f, 0.9f};
  flag.alphatest = 0.5f;
  flag.wrap = 1;
  int flag_m = s.add_material(flag);

  // Ground and floor.
  Mesh meadow = geo_plane(3000, 3000, 6, 6, 1);
  geo_translate(meadow, {0, 0, -1});
  s.add_object(sb_object("meadow", at(meadow), ground_m));
  s.add_object(sb_object("floor", at(geo_box({-190, -150, -1}, {190, 150, 0.5f}, 0)), floor_m));
  // Low walls on three sides, the stage wall at +y.
  Mesh walls;
  geo_append(walls, geo_box({-196, -156, 0}, {-190, 150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({190, -156, 0}, {196, 150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({-196, -156, 0}, {-40, -150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({40, -156, 0}, {196, -150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({-196, 150, 0}, {196, 156, 140}, 1.0f / 48));
  s.add_object(sb_object("walls", at(walls), wall_m));
  // Stage with the big screen and speakers.
  s.add_object(sb_object("stage", at(geo_box({-110, 100, 0}, {110, 150, 14}, 1.0f / 40)), steel_m));
  s.add_object(sb_object("big screen", at(geo_quad({-90, 146, 30}, {90, 146, 30}, {90, 146, 130}, {-90, 146, 130})), big_m));
  Mesh speakers;
  for (int side = -1; side <= 1; side += 2)
    for (int k = 0; k < 3; ++k)
      geo_append(speakers, geo_box({side * 120.0f - 14, 118, 14.0f + 28 * k}, {side * 120.0f + 14, 146, 40.0f + 28 * k}));
  s.add_object(sb_object("speakers", at(speakers), speaker_m));
  // Rows of tables with machines and monitors (each monitor faces the stage
  // side it is seated towards: screens face -y, towards the viewer's seat).
  Mesh tables, machines, monitors;
  for (int row = 0; row < 6; ++row) {
    float y = -120 + row * 34.0f;
    for (int block = -1; block <= 1; block += 2) {
      float x0 = block < 0 ? -172.0f : 22.0f, x1 = block < 0 ? -22.0f : 172.0f;
      geo_append(tables, geo_box({x0, y - 7, 16}, {x1, y + 7, 19}));
      geo_append(tables, geo_box({x0 + 2, y - 5, 0}, {x0 + 5, y + 5, 16}));
      geo_append(tables, geo_box({x1 - 5, y - 5, 0}, {x1 - 2, y + 5, 16}));
      for (int k = 0; k < 7; ++k) {
        float x = x0 + 11 + k * 21.5f;
        geo_append(machines, geo_box({x - 6, y - 2, 19}, {x + 6, y + 1, 30}));
        geo_append(machines, geo_box({x - 1.5f, y + 1, 19}, {x + 1.5f, y + 3, 22}));
        geo_append(monitors, geo_quad({x - 5.5f, y - 2.2f, 20}, {x + 5.5f, y - 2.2f, 20}, {x + 5.5f, y - 2.2f, 29},
                                      {x - 5.5f, y - 2.2f, 29}));
      }
    }
  }
  s.add_object(sb_object("tables", at(tables), table_m));
  s.add_object(sb_object("machines", at(machines), machine_m));
  ObjDef mon = sb_object("monitors", at(monitors), screen_m);
  s.add_object(mon);
  // Roof trusses on four corner towers, open to the sky.
  Mesh truss;
  for (int sx = -1; sx <= 1; sx += 2)
    for (int sy = -1; sy <= 1; sy += 2) {
      Xform x;
      x.move = {sx * 186.0f, sy * 146.0f, 0};
      geo_append(truss, geo_cylinder(5, 0, 256, 12), x);
    }
  for (int k = 0; k < 5; ++k) {
    float y = -146 + k * 73.0f;
    geo_append(truss, geo_box({-190, y - 3, 250}, {190, y + 3, 256}));
  }
  geo_append(truss, geo_box({-189, -150, 250}, {-183, 150, 256}));
  geo_append(truss, geo_box({183, -150, 250}, {189, 150, 256}));
  for (int k = 0; k < 10; ++k) {
    Xform x;
    x.move = {-160 + k * 35.5f, 100, 242};
    geo_append(truss, geo_cylinder(4, 0, 8, 10), x);
  }
  s.add_object(sb_object("truss", at(truss), steel_m));
  // Banners on the side walls.
  Mesh banners;
  for (int k = 0; k < 4; ++k) {
    float y = -110 + k * 70.0f;
    geo_append(banners, geo_quad({-189, y - 22, 50}, {-189, y + 22, 50}, {-189, y + 22, 130}, {-189, y - 22, 130}));
    geo_append(banners, geo_quad({189, y + 22, 50}, {189, y - 22, 50}, {189, y - 22, 130}, {189, y + 22, 130}));
  }
  ObjDef ban = sb_object("banners", at(banners), flag_m);
  ban.cull = false;
  s.add_object(ban);

  if (night) {
    // Light cones from the truss.
    MatDef cone;
    cone.name = "light cones";
    cone.texture = "beamcone.tga";
    cone.lit = false;
    cone.ambient = {0.35f, 0.2f, 0.55f};
    cone.blend = 1;
    cone.depthtest = 1;
    cone.wrap = 1;
    int cone_m = s.add_material(cone);
    Mesh cones;
    // Four narrow cones: additive fill is what a software renderer pays for.
    for (int k = 0; k < 4; ++k) {
      Xform x;
      x.rot_deg = {k % 2 ? 16.0f : -12.0f, (k - 1.5f) * 9, 0};
      x.move = {-135 + k * 90.0f, 100, 242};
      geo_append(cones, geo_cone(38, 3, -242, 0, 20, false), x);
    }
    ObjDef cone_o = sb_object("light cones", at(cones), cone_m);
    cone_o.passno = 1;
    cone_o.cull = false;
    s.add_object(cone_o);
    // Emitters: lamps along the truss and fireworks over the hall.
    const Col3 lamp_colours[4] = {{0.7f, 0.3f, 1.0f}, {0.2f, 0.6f, 1.0f}, {1.0f, 0.3f, 0.7f}, {0.3f, 1.0f, 0.9f}};
    for (int k = 0; k < 8; ++k) {
      ParticleDef lamp;
      lamp.enabled = true;
      lamp.spread = {0.3f, 0.3f, 0.3f};
      lamp.color = lamp_colours[k % 4];
      lamp.attrib = 1;
      lamp.power = 6;
      lamp.decay = 1;
      lamp.perframe = 1;
      lamp.texture = "glow.tga";
      lamp.size = 16;
      s.add_object(sb_emitter("lamp " + std::to_string(k), c + Vec3{-160 + k * 45.5f, 100, 238}, emit_m, lamp));
    }
    const Col3 fw[3] = {{1.0f, 0.45f, 0.8f}, {0.45f, 0.8f, 1.0f}, {1.0f, 0.85f, 0.35f}};
    const Vec3 fw_at[3] = {{-220, 260, 380}, {120, 320, 440}, {320, 120, 360}};
    for (int k = 0; k < 3; ++k) {
      ParticleDef f;
      f.enabled = true;
      f.spread = {7, 7, 7};
      f.color = fw[k];
      f.attrib = 1;
      f.power = 32;
      f.decay = 1;
      f.perframe = 4;
      f.texture = "spark.tga";
      f.size = 7;
      s.add_object(sb_emitter("fireworks " + std::to_string(k), c + fw_at[k], emit_m, f));
    }
  } else {
    for (int side = -1; side <= 1; side += 2) {
      ParticleDef sparkle;
      sparkle.enabled = true;
      sparkle.velocity = {0, 0, 2.6f};
      sparkle.spread = {1.4f, 1.4f, 0.8f};
      sparkle.color = {1.0f, 0.85f, 0.5f};
      sparkle.attrib = 1;
      sparkle.power = 40;
      sparkle.decay = 1;
      sparkle.perframe = 2;
      sparkle.texture = "spark.tga";
      sparkle.size = 4;
      s.add_object(sb_emitter(side < 0 ? "fountain left" : "fountain right", c + Vec3{side * 100.0f, 104, 14}, emit_m,
                              sparkle));
    }
    ParticleDef motes;
    motes.enabled = true;
    motes.spread = {0.8f, 0.8f, 0.3f};
    motes.color = {0.35f, 0.33f, 0.28f};
    motes.attrib = 4;
    motes.power = 220;
    motes.decay = 1;
    motes.perframe = 1;
    motes.texture = "glow.tga";
    motes.size = 5;
    s.add_object(sb_emitter("light dust", c + Vec3{0, 0, 110}, emit_m, motes));
  }

  if (night) {
    s.lights[0] = LightDef{"with the camera", true, {-69, -400, 100}, {0.04f, 0.03f, 0.06f}, {0.55f, 0.48f, 0.62f},
                           {0.5f, 0.5f, 0.6f}, {}};
    s.lights[1] = LightDef{"stage violet", true, {-69, 150, 150}, {0.02f, 0, 0.04f}, {0.6f, 0.25f, 1.0f}, {0.5f, 0.3f, 0.8f}, {}};
    s.lights[2] = LightDef{"blue", true, {150, -150, 200}, {0, 0, 0}, {0.15f, 0.3f, 0.9f}, {0, 0, 0}, {}};
    s.lights[3] = LightDef{"pink", true, {-300, -100, 150}, {0, 0, 0}, {0.6f, 0.15f, 0.45f}, {0, 0, 0}, {}};
  } else {
    s.lights[0] = LightDef{"sun", true, {700, -600, 1500}, {0.4f, 0.4f, 0.42f}, {1.0f, 0.95f, 0.85f}, {0.8f, 0.8f, 0.7f}, {}};
    s.lights[1] = LightDef{"sky", true, {-700, 700, 800}, {0.1f, 0.12f, 0.16f}, {0.35f, 0.42f, 0.55f}, {0, 0, 0}, {}};
  }
  // By day the camera flies its own path over 0..1000 (six lines of id 12);
  // by night the routine writes key 0 itself.
  s.cam_pos = {key(0, -69 - 420, 36 - 300, 260), key(250, -69 - 80, 36 - 460, 200), key(500, -69 + 330, 36 - 300, 160),
               key(750, -69 + 380, 36 + 120, 190), key(1000, -69 + 120, 36 + 420, 240)};
  s.cam_target = {key(0, -69, 36, 30), key(500, -69, 50, 40), key(1000, -69, 60, 40)};
  s.fov = 0.95f;
  s.near_ = 5;
  s.far_ = 6000;
  return s;
}

} // namespace

SceneDef scene_areena() { return hall("areena", false); }
SceneDef scene_areenanight() { return hall("areenanight", true); }

SceneDef scene_part5() {
  SceneDef s;
  s.name = "part5";
  FogDef fog{true, 0, 0, 260, 1500, 0.075f, 0.068f, 0.065f, 1};
  MatDef floor;
  floor.name = "floor plates";
  floor.texture = "metal.tga";
  floor.utile = 8;
  floor.vtile = 8;
  floor.ambient = {0.12f, 0.11f, 0.1f};
  floor.diffuse = {0.55f, 0.5f, 0.48f};
  floor.specular = {0.4f, 0.35f, 0.3f};
  floor.shine = 25;
  int floor_m = s.add_material(floor);                 // 0
  MatDef grate;
  grate.name = "grating";
  grate.texture = "grating.tga";
  grate.utile = 10;
  grate.vtile = 3;
  grate.ambient = {0.15f, 0.13f, 0.12f};
  grate.diffuse = {0.6f, 0.55f, 0.5f};
  grate.alphatest = 0.5f;
  int grate_m = s.add_material(grate);                 // 1
  MatDef rust;
  rust.name = "rusted steel";
  rust.texture = "rust.tga";
  rust.envmap = "envgold.tga";
  rust.ambient = {0.12f, 0.09f, 0.07f};
  rust.diffuse = {0.7f, 0.55f, 0.45f};
  rust.specular = {0.5f, 0.4f, 0.3f};
  rust.shine = 30;
  rust.envcolor = {0.18f, 0.1f, 0.05f};
  int rust_m = s.add_material(rust);                   // 2
  MatDef hot;
  hot.name = "hot metal";                              // 3: every object of it throws sparks
  hot.texture = "glow.tga";
  hot.lit = false;
  hot.ambient = {1.0f, 0.55f, 0.2f};
  hot.blend = 1;
  hot.depthtest = 1;
  hot.wrap = 1;
  int hot_m = s.add_material(hot);
  MatDef wheel;
  wheel.name = "grinder";
  wheel.texture = "metal.tga";
  wheel.ambient = {0.1f, 0.1f, 0.1f};
  wheel.diffuse = {0.5f, 0.5f, 0.55f};
  wheel.specular = {1, 0.9f, 0.8f};
  wheel.shine = 70;
  int wheel_m = s.add_material(wheel);                 // 4

  auto fogged = [&](ObjDef o) {
    o.fog = fog;
    return s.add_object(std::move(o));
  };
  fogged(sb_object("floor", geo_plane(2400, 2400, 12, 12, 1), floor_m));
  // 1: the grinder, a steady fountain of sparks from its rim.
  Xform wheel_x;
  wheel_x.rot_deg = {0, 90, 0};
  wheel_x.move = {-120, 40, 70};
  Mesh grinder = geo_transformed(geo_cylinder(46, -8, 8, 40), wheel_x);
  geo_append(grinder, geo_box({-170, 20, 0}, {-70, 60, 24}));
  ObjDef g = sb_object("grinder", grinder, wheel_m);
  g.pivot = {-120, 10, 38};
  ParticleDef fountain;
  fountain.enabled = true;
  fountain.velocity = {1.2f, -5.5f, 2.2f};
  fountain.spread = {3.5f, 2.5f, 3.0f};
  fountain.color = {1.0f, 0.7f, 0.3f};
  fountain.attrib = 3;
  fountain.power = 34;
  fountain.decay = 1;
  fountain.perframe = 10;
  fountain.texture = "spark.tga";
  fountain.size = 4;
  g.particle = fountain;
  fogged(g);
  // Walkway grating over a pit, girders and pipes.
  Mesh walk = geo_plane(900, 140, 1, 1, 1);
  geo_translate(walk, {120, 260, 40});
  ObjDef walk_o = sb_object("grating", walk, grate_m);
  walk_o.cull = false;
  fogged(walk_o);
  Mesh girders;
  for (int k = 0; k < 6; ++k) {
    float x = -500 + k * 200.0f;
    geo_append(girders, geo_box({x - 12, 330, 0}, {x + 12, 354, 420}, 1.0f / 60));
  }
  geo_append(girders, geo_box({-520, 330, 400}, {520, 354, 424}, 1.0f / 60));
  geo_append(girders, geo_box({-330, 190, 40}, {570, 200, 44}, 1.0f / 60));
  geo_append(girders, geo_box({-330, 320, 40}, {570, 330, 44}, 1.0f / 60));
  for (int k = 0; k < 4; ++k) {
    std::vector<Vec3> path;
    for (int i = 0; i <= 16; ++i) {
      float t = i / 16.0f;
      path.push_back({-600 + 1200 * t, 380.0f + 14 * k, 60.0f + 40 * k + 30 * std::sin(t * 6 + k)});
    }
    geo_append(girders, geo_tube(path, 6.0f + 2 * k, 12));
  }
  // A big gear wheel standing at the back.
  Xform gear_x;
  gear_x.rot_deg = {90, 0, 0};
  gear_x.move = {260, 300, 170};
  geo_append(girders, geo_transformed(geo_extrude(geo_outline_star(150, 128, 24), -12, 12), gear_x));
  fogged(sb_object("girders", girders, rust_m));
  // Spark emitters of the hot metal: small glowing seams, each moving along
  // a weld line, so the sparks jump along it (the routine samples them at a
  // random time every frame).
  const Vec3 seams[5][2] = {{{-40, 255, 44}, {300, 255, 44}},
                            {{110, 295, 120}, {410, 295, 230}},
                            {{-330, 195, 46}, {-60, 195, 46}},
                            {{380, 200, 44}, {540, 320, 44}},
                            {{-260, 333, 60}, {-260, 333, 380}}};
  for (int k = 0; k < 5; ++k) {
    Mesh m = geo_quad({-6, 0, -6}, {6, 0, -6}, {6, 0, 6}, {-6, 0, 6});
    ObjDef seam = sb_object("weld seam " + std::to_string(k), m, hot_m);
    seam.passno = 1;
    seam.cull = false;
    seam.positions = {key(0, seams[k][0]), key(1000, seams[k][1])};
    ParticleDef spark;
    spark.enabled = true; // on in the file so its texture loads; the routine flickers it
    spark.velocity = {0, 0, 1.5f};
    spark.spread = {5, 5, 4.5f};
    spark.color = {1.0f, 0.6f, 0.22f};
    spark.attrib = 3;
    spark.power = 18;
    spark.decay = 1;
    spark.perframe = 7;
    spark.texture = "spark.tga";
    spark.size = 4;
    seam.particle = spark;
    fogged(seam);
  }

  s.lights[0] = LightDef{"grinder glow", true, {-60, -60, 90}, {0.12f, 0.08f, 0.05f}, {1.2f, 0.62f, 0.28f}, {0.8f, 0.5f, 0.3f}, {}};
  s.lights[1] = LightDef{"roof", true, {-200, -300, 900}, {0.12f, 0.12f, 0.13f}, {0.5f, 0.52f, 0.58f}, {0.3f, 0.3f, 0.35f}, {}};
  s.lights[2] = LightDef{"weld", true, {200, 240, 120}, {0, 0, 0}, {0.9f, 0.45f, 0.15f}, {0, 0, 0}, {}};
  // A slow dolly in front of the machines; they sit left of centre, where
  // the text (typed on the right half) leaves room.
  s.cam_pos = {key(0, -420, -330, 200), key(300, -300, -360, 160), key(650, -120, -340, 150), key(1000, 60, -300, 190)};
  s.cam_target = {key(0, 60, 200, 70), key(500, 120, 220, 80), key(1000, 200, 240, 90)};
  s.fov = 0.95f;
  s.near_ = 5;
  s.far_ = 4000;
  return s;
}
