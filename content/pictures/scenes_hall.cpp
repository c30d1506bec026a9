// The poster sphere's set (part6), the party hall by day and by night
// (areena, areenanight) and the sparks (part5).
#include "scenebuild.h"

#include <cmath>

SceneDef scene_part6() {
  SceneDef s;
  s.name = "part6";
  int floor_m = s.add_material({.name = "floor glow",
                                .texture = "glowring.tga",
                                .utile = 3,
                                .ambient = {0.25f, 0.9f, 0.45f},
                                .lit = false,
                                .depthtest = VTL_DEPTH_TEST_ONLY,
                                .blend = BLEND_ADD});
  int chrome_m = s.add_material({.name = "chrome",
                                 .envmap = "envsky.tga",
                                 .ambient = {0.1f, 0.2f, 0.12f},
                                 .diffuse = {0.4f, 0.7f, 0.5f},
                                 .specular = {1, 1, 1},
                                 .shine = 90,
                                 .envcolor = {0.5f, 0.9f, 0.6f}});
  int orb_m = s.add_material({.name = "orbs",
                              .texture = "glow.tga",
                              .ambient = {0.6f, 1.0f, 0.7f},
                              .lit = false,
                              .alphatest = 0.02f,
                              .depthtest = VTL_DEPTH_TEST_ONLY,
                              .blend = BLEND_ADD});

  const Vec3 block{10, -190, 160};
  s.add_object({.name = "floor glow",
                .mesh = geo_moved(geo_annulus(50, 170, 96, 0), block + Vec3{0, 0, -95}),
                .material = floor_m,
                .passno = 1,
                .cull = false,
                .scroll = {0.0015f, 0, 0}});
  Mesh rings;
  geo_append(rings, geo_torus(118, 2.5f, 96, 8), {.rot_deg = {70, 0, 20}, .move = block});
  geo_append(rings, geo_torus(132, 2.0f, 96, 8), {.rot_deg = {-60, 30, 0}, .move = block});
  s.add_object({.name = "rings", .mesh = rings, .material = chrome_m});
  // Little glowing squares scattered around the block, drawn both sides.
  Mesh orbs;
  GeoRand g(66);
  for (int k = 0; k < 40; ++k) {
    Vec3 dir = normalize({g.range(-1, 1), g.range(-1, 1), g.range(-0.6f, 1)});
    Vec3 c = block + dir * g.range(170, 300);
    float r = g.range(3, 8);
    geo_append(orbs, geo_quad(c + Vec3{-r, 0, -r}, c + Vec3{r, 0, -r}, c + Vec3{r, 0, r}, c + Vec3{-r, 0, r}));
  }
  s.add_object({.name = "orbs", .mesh = orbs, .material = orb_m, .passno = 1, .cull = false});

  s.lights[0] = {.name = "key",
                 .enabled = true,
                 .pos = {-220, -520, 480},
                 .ambient = {0.25f, 0.25f, 0.25f},
                 .diffuse = {1, 1, 0.95f},
                 .specular = {1, 1, 1}};
  s.lights[1] = {.name = "green",
                 .enabled = true,
                 .pos = {260, 0, 100},
                 .diffuse = {0.3f, 1.0f, 0.5f},
                 .specular = {0.3f, 0.6f, 0.4f}};
  s.lights[2] = {.name = "pink",
                 .enabled = true,
                 .pos = {-260, 60, 300},
                 .diffuse = {1.0f, 0.4f, 0.7f},
                 .specular = {0.5f, 0.3f, 0.4f}};
  // Inside the sphere (radius 500 about (0, -200, -100)), on the block. The
  // routine runs this scene at 49 units a bar from 18: a new angle every
  // fourth bar.
  const Vec3 on_block{10, -190, 160};
  sb_shots(s, {{0, 215, {-70, -470, 240}, {50, -485, 205}, on_block, {15, -190, 160}},
               {215, 411, {280, -300, 200}, {260, -360, 230}, on_block, on_block},
               {411, 607, {-200, -420, 90}, {-150, -450, 110}, {10, -190, 190}, {10, -190, 180}},
               {607, 804, {40, -380, 320}, {-40, -380, 310}, {10, -190, 150}, {10, -190, 150}},
               {804, 1000, {120, -420, 200}, {80, -380, 190}, on_block, on_block}});
  s.fov = 0.95f;
  s.near_ = 5;
  s.far_ = 100000;
  return s;
}

namespace {

// The hall stands around its centre (-69, 36) on the ground z = 0.
const Vec3 hall_centre{-69, 36, 0};
Mesh in_hall(Mesh m) { return geo_moved(std::move(m), hall_centre); }

// The hall's materials, by what they dress; by night most take less ambient
// light.
struct HallMaterials {
  int floor, wall, ground, ground_mown, path, steel, truss, table, machine, screen, big_screen, speaker, emitter, banner;
};

HallMaterials hall_materials(SceneDef& s, bool night) {
  const float dim = night ? 0.35f : 1.0f;
  auto grey = [&](float r, float g, float b) { return Col3{r * dim, g * dim, b * dim}; };
  HallMaterials m;
  m.floor = s.add_material({.name = "hall floor",
                            .texture = "hallfloor.tga",
                            .utile = 8,
                            .vtile = 6,
                            .ambient = grey(0.3f, 0.3f, 0.32f),
                            .diffuse = {0.8f, 0.8f, 0.85f},
                            .specular = {0.3f, 0.3f, 0.3f}});
  m.wall = s.add_material({.name = "walls",
                           .texture = "hallwall.tga",
                           .ambient = grey(0.35f, 0.35f, 0.4f),
                           .diffuse = night ? Col3{0.45f, 0.4f, 0.55f} : Col3{0.85f, 0.85f, 0.9f}});
  // The meadow in plain lit colours, mown in stripes, with a sand path to
  // the door: a huge textured plane seen at a grazing angle is the most
  // expensive thing to filter on a software GL.
  auto plain = [&](const char* name, Col3 day_ambient, Col3 day_diffuse) {
    const float n = 0.35f; // by night: the night's blue, at the colour's strength
    return s.add_material({.name = name,
                           .ambient = night ? Col3{0.03f, 0.04f, 0.06f} : day_ambient,
                           .diffuse = night ? Col3{day_diffuse.r * n, day_diffuse.g * n * 0.9f, 0.2f} : day_diffuse});
  };
  m.ground = plain("meadow", {0.16f, 0.24f, 0.1f}, {0.35f, 0.55f, 0.22f});
  m.ground_mown = plain("meadow, mown", {0.13f, 0.2f, 0.08f}, {0.27f, 0.45f, 0.17f});
  m.path = plain("sand path", {0.26f, 0.23f, 0.17f}, {0.62f, 0.55f, 0.4f});
  m.steel = s.add_material({.name = "truss",
                            .texture = "steel.tga",
                            .envmap = "envsky.tga",
                            .ambient = grey(0.2f, 0.2f, 0.22f),
                            .diffuse = {0.7f, 0.7f, 0.75f},
                            .specular = {1, 1, 1},
                            .shine = 60,
                            .envcolor = night ? Col3{0.2f, 0.15f, 0.35f} : Col3{0.45f, 0.5f, 0.6f}});
  // By day the roof truss is black-painted steel: the day's lines are typed
  // across the top of the picture, where its beams and towers pass behind
  // them against the sky. By night it is the lit bare steel of the stage.
  m.truss = night ? m.steel
                  : s.add_material({.name = "black truss",
                                    .texture = "steel.tga",
                                    .envmap = "envsky.tga",
                                    .ambient = {0.03f, 0.03f, 0.035f},
                                    .diffuse = {0.1f, 0.1f, 0.11f},
                                    .specular = {0.5f, 0.5f, 0.55f},
                                    .shine = 40,
                                    .envcolor = {0.1f, 0.11f, 0.14f}});
  m.table = s.add_material({.name = "tables", .ambient = grey(0.25f, 0.2f, 0.15f), .diffuse = {0.85f, 0.75f, 0.6f}});
  m.machine = s.add_material({.name = "machines",
                              .ambient = {0.08f, 0.08f, 0.1f},
                              .diffuse = {0.3f, 0.3f, 0.35f},
                              .specular = {0.6f, 0.6f, 0.7f},
                              .shine = 40});
  m.screen = s.add_material({.name = "monitors",
                             .texture = "monitor.tga",
                             .ambient = night ? Col3{1, 1, 1} : Col3{0.8f, 0.85f, 0.9f},
                             .lit = false,
                             .wrap = VTL_WRAP_CLAMP});
  m.big_screen = s.add_material({.name = "big screen",
                                 .texture = night ? "bigscreen_night.tga" : "bigscreen_day.tga",
                                 .ambient = {1, 1, 1},
                                 .lit = false,
                                 .wrap = VTL_WRAP_CLAMP});
  m.speaker = s.add_material({.name = "speakers",
                              .texture = "speaker.tga",
                              .ambient = grey(0.15f, 0.15f, 0.15f),
                              .diffuse = {0.6f, 0.6f, 0.6f},
                              .wrap = VTL_WRAP_CLAMP});
  m.emitter = s.add_material({.name = "emitter", .lit = false});
  m.banner = s.add_material({.name = "banners",
                             .texture = "banner.tga",
                             .ambient = grey(0.4f, 0.4f, 0.4f),
                             .diffuse = {0.9f, 0.9f, 0.9f},
                             .alphatest = 0.5f,
                             .wrap = VTL_WRAP_CLAMP});
  return m;
}

// The meadow, the floor and the walls: low on three sides, the stage wall
// at +y.
void hall_shell(SceneDef& s, const HallMaterials& m) {
  // Stripes 150 wide across the 3000 of meadow, every other one mown the
  // other way (darker); the path runs from the door (-y) out of the picture.
  Mesh meadow, mown;
  for (int k = 0; k < 20; ++k) {
    const float x0 = -1500 + k * 150.0f;
    geo_append(k % 2 ? mown : meadow, geo_moved(geo_plane(150, 3000, 1, 6, 1), {x0 + 75, 0, -1}));
  }
  s.add_object({.name = "meadow", .mesh = in_hall(meadow), .material = m.ground});
  s.add_object({.name = "meadow, mown", .mesh = in_hall(mown), .material = m.ground_mown});
  s.add_object({.name = "sand path", .mesh = in_hall(geo_quad({-34, -1500, -0.5f}, {34, -1500, -0.5f}, {34, -156, -0.5f},
                                                              {-34, -156, -0.5f})),
                .material = m.path});
  s.add_object({.name = "floor", .mesh = in_hall(geo_box({-190, -150, -1}, {190, 150, 0.5f}, 0)), .material = m.floor});
  Mesh walls;
  geo_append(walls, geo_box({-196, -156, 0}, {-190, 150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({190, -156, 0}, {196, 150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({-196, -156, 0}, {-40, -150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({40, -156, 0}, {196, -150, 48}, 1.0f / 48));
  geo_append(walls, geo_box({-196, 150, 0}, {196, 156, 140}, 1.0f / 48));
  s.add_object({.name = "walls", .mesh = in_hall(walls), .material = m.wall});
}

// The stage with the big screen and the speaker stacks beside it.
void hall_stage(SceneDef& s, const HallMaterials& m) {
  s.add_object({.name = "stage", .mesh = in_hall(geo_box({-110, 100, 0}, {110, 150, 14}, 1.0f / 40)),
                .material = m.steel});
  s.add_object({.name = "big screen",
                .mesh = in_hall(geo_quad({-90, 146, 30}, {90, 146, 30}, {90, 146, 130}, {-90, 146, 130})),
                .material = m.big_screen});
  Mesh speakers;
  for (int side = -1; side <= 1; side += 2)
    for (int k = 0; k < 3; ++k)
      geo_append(speakers, geo_box({side * 120.0f - 14, 118, 14.0f + 28 * k}, {side * 120.0f + 14, 146, 40.0f + 28 * k}));
  s.add_object({.name = "speakers", .mesh = in_hall(speakers), .material = m.speaker});
}

// Six rows of tables in two blocks, seven machines with a monitor each (the
// screens face -y, towards the viewer's seat).
void hall_seats(SceneDef& s, const HallMaterials& m) {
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
  s.add_object({.name = "tables", .mesh = in_hall(tables), .material = m.table});
  s.add_object({.name = "machines", .mesh = in_hall(machines), .material = m.machine});
  s.add_object({.name = "monitors", .mesh = in_hall(monitors), .material = m.screen});
}

// The roof truss on four corner towers, open to the sky, with lamps over
// the stage.
void hall_truss(SceneDef& s, const HallMaterials& m) {
  Mesh truss;
  for (int sx = -1; sx <= 1; sx += 2)
    for (int sy = -1; sy <= 1; sy += 2)
      geo_append(truss, geo_cylinder(5, 0, 256, 12), {.move = {sx * 186.0f, sy * 146.0f, 0}});
  for (int k = 0; k < 5; ++k) {
    float y = -146 + k * 73.0f;
    geo_append(truss, geo_box({-190, y - 3, 250}, {190, y + 3, 256}));
  }
  geo_append(truss, geo_box({-189, -150, 250}, {-183, 150, 256}));
  geo_append(truss, geo_box({183, -150, 250}, {189, 150, 256}));
  for (int k = 0; k < 10; ++k) geo_append(truss, geo_cylinder(4, 0, 8, 10), {.move = {-160 + k * 35.5f, 100, 242}});
  s.add_object({.name = "truss", .mesh = in_hall(truss), .material = m.truss});
}

// Four banners on each side wall, printed on both sides: each side is its
// own quad facing out, so "2006" reads the right way round from outside too.
void hall_banners(SceneDef& s, const HallMaterials& m) {
  Mesh banners;
  auto both_sides = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    geo_append(banners, geo_quad(a, b, c, d));
    geo_append(banners, geo_quad(b, a, d, c));
  };
  for (int k = 0; k < 4; ++k) {
    float y = -110 + k * 70.0f;
    both_sides({-189, y - 22, 50}, {-189, y + 22, 50}, {-189, y + 22, 130}, {-189, y - 22, 130});
    both_sides({189, y + 22, 50}, {189, y - 22, 50}, {189, y - 22, 130}, {189, y + 22, 130});
  }
  s.add_object({.name = "banners", .mesh = in_hall(banners), .material = m.banner});
}

// By night: light cones from the truss, lamps along it and fireworks over
// the hall.
void night_show(SceneDef& s, int emitter) {
  int cone_m = s.add_material({.name = "light cones",
                               .texture = "beamcone.tga",
                               .ambient = {0.35f, 0.2f, 0.55f},
                               .lit = false,
                               .depthtest = VTL_DEPTH_TEST_ONLY,
                               .blend = BLEND_ADD,
                               .wrap = VTL_WRAP_CLAMP});
  Mesh cones;
  // Four narrow cones: additive fill is what a software renderer pays for.
  for (int k = 0; k < 4; ++k)
    geo_append(cones, geo_cone(38, 3, -242, 0, 20, false),
               {.rot_deg = {k % 2 ? 16.0f : -12.0f, (k - 1.5f) * 9, 0}, .move = {-135 + k * 90.0f, 100, 242}});
  s.add_object({.name = "light cones", .mesh = in_hall(cones), .material = cone_m, .passno = 1, .cull = false});
  const Col3 lamp_colours[4] = {{0.7f, 0.3f, 1.0f}, {0.2f, 0.6f, 1.0f}, {1.0f, 0.3f, 0.7f}, {0.3f, 1.0f, 0.9f}};
  for (int k = 0; k < 8; ++k)
    s.add_object(sb_emitter("lamp " + std::to_string(k), hall_centre + Vec3{-160 + k * 45.5f, 100, 238}, emitter,
                            {.enabled = true,
                             .spread = {0.3f, 0.3f, 0.3f},
                             .color = lamp_colours[k % 4],
                             .look = PARTICLE_FADE_OUT,
                             .power = 6,
                             .decay = 1,
                             .perframe = 1,
                             .texture = "glow.tga",
                             .size = 16}));
  const Col3 colours[3] = {{1.0f, 0.45f, 0.8f}, {0.45f, 0.8f, 1.0f}, {1.0f, 0.85f, 0.35f}};
  const Vec3 places[3] = {{-220, 260, 380}, {120, 320, 440}, {320, 120, 360}};
  for (int k = 0; k < 3; ++k)
    s.add_object(sb_emitter("fireworks " + std::to_string(k), hall_centre + places[k], emitter,
                            {.enabled = true,
                             .spread = {7, 7, 7},
                             .color = colours[k],
                             .look = PARTICLE_FADE_OUT,
                             .power = 32,
                             .decay = 1,
                             .perframe = 4,
                             .texture = "spark.tga",
                             .size = 7}));
}

// By day: two spark fountains beside the stage and dust in the light.
void day_show(SceneDef& s, int emitter) {
  for (int side = -1; side <= 1; side += 2)
    s.add_object(sb_emitter(side < 0 ? "fountain left" : "fountain right", hall_centre + Vec3{side * 100.0f, 104, 14},
                            emitter,
                            {.enabled = true,
                             .velocity = {0, 0, 2.6f},
                             .spread = {1.4f, 1.4f, 0.8f},
                             .color = {1.0f, 0.85f, 0.5f},
                             .look = PARTICLE_FADE_OUT,
                             .power = 40,
                             .decay = 1,
                             .perframe = 2,
                             .texture = "spark.tga",
                             .size = 4}));
  s.add_object(sb_emitter("light dust", hall_centre + Vec3{0, 0, 110}, emitter,
                          {.enabled = true,
                           .spread = {0.8f, 0.8f, 0.3f},
                           .color = {0.35f, 0.33f, 0.28f},
                           .look = PARTICLE_FADE_IN,
                           .power = 220,
                           .decay = 1,
                           .perframe = 1,
                           .texture = "glow.tga",
                           .size = 5}));
}

void hall_lights(SceneDef& s, bool night) {
  if (night) {
    s.lights[0] = {.name = "with the camera",
                   .enabled = true,
                   .pos = {-69, -400, 100},
                   .ambient = {0.04f, 0.03f, 0.06f},
                   .diffuse = {0.55f, 0.48f, 0.62f},
                   .specular = {0.5f, 0.5f, 0.6f}};
    s.lights[1] = {.name = "stage violet",
                   .enabled = true,
                   .pos = {-69, 150, 150},
                   .ambient = {0.02f, 0, 0.04f},
                   .diffuse = {0.6f, 0.25f, 1.0f},
                   .specular = {0.5f, 0.3f, 0.8f}};
    s.lights[2] = {.name = "blue", .enabled = true, .pos = {150, -150, 200}, .diffuse = {0.15f, 0.3f, 0.9f}};
    s.lights[3] = {.name = "pink", .enabled = true, .pos = {-300, -100, 150}, .diffuse = {0.6f, 0.15f, 0.45f}};
  } else {
    s.lights[0] = {.name = "sun",
                   .enabled = true,
                   .pos = {700, -600, 1500},
                   .ambient = {0.4f, 0.4f, 0.42f},
                   .diffuse = {1.0f, 0.95f, 0.85f},
                   .specular = {0.8f, 0.8f, 0.7f}};
    s.lights[1] = {.name = "sky",
                   .enabled = true,
                   .pos = {-700, 700, 800},
                   .ambient = {0.1f, 0.12f, 0.16f},
                   .diffuse = {0.35f, 0.42f, 0.55f}};
  }
}

// The party hall by day or by night.
SceneDef hall(const std::string& name, bool night) {
  SceneDef s;
  s.name = name;
  const HallMaterials m = hall_materials(s, night);
  hall_shell(s, m);
  hall_stage(s, m);
  hall_seats(s, m);
  hall_truss(s, m);
  hall_banners(s, m);
  if (night)
    night_show(s, m.emitter);
  else
    day_show(s, m.emitter);
  hall_lights(s, night);
  // By day the camera flies its own path over 0..1000 (six lines of id 12);
  // by night the routine writes key 0 itself.
  // (always in front of the stage wall, never behind it).
  s.cam_pos = {key(0, -69 - 420, 36 - 300, 260), key(250, -69 - 80, 36 - 460, 200), key(500, -69 + 330, 36 - 300, 160),
               key(750, -69 + 400, 36 + 40, 210), key(1000, -69 + 300, 36 - 380, 280)};
  s.cam_target = {key(0, -69, 36, 30), key(500, -69, 50, 40), key(1000, -69, 90, 60)};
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
  const FogDef fog{.enabled = true, .start = 260, .end = 1500, .r = 0.16f, .g = 0.13f, .b = 0.11f};
  int floor_m = s.add_material({.name = "floor plates",
                                .texture = "metal.tga",
                                .utile = 8,
                                .vtile = 8,
                                .ambient = {0.12f, 0.11f, 0.1f},
                                .diffuse = {0.55f, 0.5f, 0.48f},
                                .specular = {0.4f, 0.35f, 0.3f},
                                .shine = 25});
  int grate_m = s.add_material({.name = "grating",
                                .texture = "grating.tga",
                                .utile = 10,
                                .vtile = 3,
                                .ambient = {0.15f, 0.13f, 0.12f},
                                .diffuse = {0.6f, 0.55f, 0.5f},
                                .alphatest = 0.5f});
  int rust_m = s.add_material({.name = "rusted steel",
                               .texture = "rust.tga",
                               .envmap = "envgold.tga",
                               .ambient = {0.12f, 0.09f, 0.07f},
                               .diffuse = {0.7f, 0.55f, 0.45f},
                               .specular = {0.5f, 0.4f, 0.3f},
                               .shine = 30,
                               .envcolor = {0.18f, 0.1f, 0.05f}});
  // Material 3: every object of it throws sparks.
  int hot_m = s.add_material({.name = "hot metal",
                              .texture = "glow.tga",
                              .ambient = {1.0f, 0.55f, 0.2f},
                              .lit = false,
                              .depthtest = VTL_DEPTH_TEST_ONLY,
                              .blend = BLEND_ADD,
                              .wrap = VTL_WRAP_CLAMP});
  int wheel_m = s.add_material({.name = "grinder",
                                .texture = "metal.tga",
                                .ambient = {0.1f, 0.1f, 0.1f},
                                .diffuse = {0.5f, 0.5f, 0.55f},
                                .specular = {1, 0.9f, 0.8f},
                                .shine = 70});

  auto fogged = [&](ObjDef o) {
    o.fog = fog;
    return s.add_object(std::move(o));
  };
  fogged({.name = "floor", .mesh = geo_plane(2400, 2400, 12, 12, 1), .material = floor_m});
  // 1: the grinder, a steady fountain of sparks from its rim.
  Mesh grinder = geo_transformed(geo_cylinder(46, -8, 8, 40), {.rot_deg = {0, 90, 0}, .move = {-120, 40, 70}});
  geo_append(grinder, geo_box({-170, 20, 0}, {-70, 60, 24}));
  fogged({.name = "grinder",
          .mesh = grinder,
          .material = wheel_m,
          .pivot = {-120, 10, 38},
          .particle = {.enabled = true,
                       .velocity = {1.2f, -5.5f, 2.2f},
                       .spread = {3.5f, 2.5f, 3.0f},
                       .color = {1.0f, 0.7f, 0.3f},
                       .look = PARTICLE_FADE_OUT | PARTICLE_SHRINK,
                       .power = 34,
                       .decay = 1,
                       .perframe = 10,
                       .texture = "spark.tga",
                       .size = 4}});
  // Walkway grating over a pit, girders and pipes.
  fogged({.name = "grating",
          .mesh = geo_moved(geo_plane(900, 140, 1, 1, 1), {120, 260, 40}),
          .material = grate_m,
          .cull = false});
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
  fogged({.name = "girders", .mesh = girders, .material = rust_m});
  // Spark emitters of the hot metal: small glowing seams, each moving along
  // a weld line, so the sparks jump along it (the routine samples them at a
  // random time every frame).
  const Vec3 seams[5][2] = {{{-40, 255, 44}, {300, 255, 44}},
                            {{110, 295, 120}, {410, 295, 230}},
                            {{-330, 195, 46}, {-60, 195, 46}},
                            {{380, 200, 44}, {540, 320, 44}},
                            {{-260, 333, 60}, {-260, 333, 380}}};
  for (int k = 0; k < 5; ++k)
    fogged({.name = "weld seam " + std::to_string(k),
            .mesh = geo_quad({-6, 0, -6}, {6, 0, -6}, {6, 0, 6}, {-6, 0, 6}),
            .material = hot_m,
            .passno = 1,
            .cull = false,
            .positions = {key(0, seams[k][0]), key(1000, seams[k][1])},
            // On in the file so its texture loads; the routine flickers it.
            .particle = {.enabled = true,
                         .velocity = {0, 0, 1.5f},
                         .spread = {5, 5, 4.5f},
                         .color = {1.0f, 0.6f, 0.22f},
                         .look = PARTICLE_FADE_OUT | PARTICLE_SHRINK,
                         .power = 18,
                         .decay = 1,
                         .perframe = 7,
                         .texture = "spark.tga",
                         .size = 4}});

  // A big gear wheel standing at the back, on the machines' side: the right
  // half of the picture is where the lists are typed. Dark machined steel
  // with a warm sheen that moves with the camera, a hub and bolt heads: lit
  // as the rusted steel it was one flat orange shape in the weld light.
  int gear_m = s.add_material({.name = "gear",
                               .texture = "metal.tga",
                               .envmap = "envgold.tga",
                               .ambient = {0.05f, 0.045f, 0.04f},
                               .diffuse = {0.2f, 0.16f, 0.13f},
                               .specular = {0.9f, 0.7f, 0.5f},
                               .shine = 50,
                               .envcolor = {0.32f, 0.2f, 0.09f}});
  Mesh gear = geo_extrude(geo_outline_star(150, 128, 24), -12, 12);
  geo_append(gear, geo_cylinder(46, -22, 22, 32));
  geo_append(gear, geo_cylinder(14, -34, 34, 16));
  for (int k = 0; k < 8; ++k) {
    const float a = k * GEO_PI / 4;
    for (float z0 : {-17.0f, 12.0f})
      geo_append(gear, geo_cylinder(6, z0, z0 + 5, 8), {.move = {std::cos(a) * 88, std::sin(a) * 88, 0}});
  }
  fogged({.name = "gear", .mesh = geo_transformed(gear, {.rot_deg = {90, 0, 0}, .move = {-330, 300, 170}}),
          .material = gear_m});

  s.lights[0] = {.name = "grinder glow",
                 .enabled = true,
                 .pos = {-60, -60, 90},
                 .ambient = {0.12f, 0.08f, 0.05f},
                 .diffuse = {1.2f, 0.62f, 0.28f},
                 .specular = {0.8f, 0.5f, 0.3f}};
  s.lights[1] = {.name = "roof",
                 .enabled = true,
                 .pos = {-200, -300, 900},
                 .ambient = {0.2f, 0.19f, 0.19f},
                 .diffuse = {0.6f, 0.6f, 0.65f},
                 .specular = {0.3f, 0.3f, 0.35f}};
  s.lights[2] = {.name = "weld", .enabled = true, .pos = {-200, 240, 120}, .diffuse = {0.9f, 0.45f, 0.15f}};
  // The routine runs this scene at 48.8 units a bar from 24: a new shot on
  // every fourth bar, the machines kept in the left half, where the typed
  // lists (right half) leave room.
  s.fov = 0.95f;
  auto shot = [&](int t0, int t1, Vec3 subject, float az, float el, float dist, float turn, float closer) {
    Framing a = sb_frame(subject, az, el, dist, -0.4f, s.fov), b = sb_frame(subject, az + turn, el, dist - closer, -0.4f, s.fov);
    return Shot{t0, t1, a.pos, b.pos, a.target, b.target};
  };
  // Every shot keeps the grinder and the fan of sparks it throws towards -y
  // in frame: the wheel itself, or the wheel's foot with the sparks in front.
  const Vec3 wheel{-120, 40, 60}, sparks{-115, -10, 45};
  sb_shots(s, {shot(0, 220, sparks, 25, 16, 420, 8, 60),
               shot(220, 415, wheel, -30, 10, 230, 10, 40),
               shot(415, 610, sparks + Vec3{0, -10, -5}, -15, 5, 210, -8, 30),
               shot(610, 805, sparks, 10, 30, 420, 8, 60),
               shot(805, 1000, wheel, 38, 16, 380, -10, 60)});
  s.near_ = 5;
  s.far_ = 4000;
  return s;
}
