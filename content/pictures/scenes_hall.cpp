// The poster sphere's set (part6), the party hall by day and by night
// (areena, areenanight) and the sparks (part5).
#include "scene_beats.h"
#include "scenebuild.h"
#include "timeline_gen.h"

#include "music/arrangement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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
  // The glow under the block jumps up on every kick and sinks back.
  const std::vector<PulseStep> jump = {{0, 0, 0, 0}, {0.1, 0, 0, 34}, {0.7, 0, 0, 0}};
  s.add_object({.name = "floor glow",
                .mesh = geo_moved(geo_annulus(50, 170, 96, 0), block + Vec3{0, 0, -95}),
                .material = floor_m,
                .passno = 1,
                .cull = false,
                .positions = beat_track(scene_beats(10), [&](const SceneBeat&) { return &jump; }, key(0, 0, 0, 0)),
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

  // A new camera every second bar of the drop, cut on the bar line, each
  // one moving round the block (all inside the sphere of radius 500 about
  // (0, -200, -100)).
  const Vec3 on_block{10, -190, 160};
  struct Move {
    Vec3 pos0, pos1, target0, target1;
  };
  const Move moves[10] = {
      {{-70, -470, 240}, {50, -485, 205}, on_block, {15, -190, 160}},
      {{280, -300, 200}, {250, -380, 240}, on_block, on_block},
      {{-200, -420, 90}, {-120, -460, 120}, {10, -190, 190}, {10, -190, 180}},
      {{40, -380, 330}, {-60, -370, 300}, {10, -190, 150}, {10, -190, 150}},
      {{120, -420, 200}, {60, -360, 180}, on_block, on_block},
      {{-280, -250, 220}, {-250, -350, 250}, on_block, {10, -190, 170}},
      {{200, -60, 260}, {240, -160, 220}, on_block, on_block},
      {{-40, -330, 170}, {40, -320, 190}, on_block, {10, -190, 165}},
      {{-230, -120, 300}, {-160, -40, 250}, on_block, on_block},
      {{150, -470, 140}, {20, -480, 230}, on_block, on_block},
  };
  std::vector<Shot> shots;
  for (int k = 0; k < 10; ++k) {
    int t0 = k == 0 ? 0 : static_cast<int>(std::lround(scene_time_of_bar(10, 82 + 2 * k)));
    int t1 = k == 9 ? 1000 : static_cast<int>(std::lround(scene_time_of_bar(10, 84 + 2 * k)));
    shots.push_back({t0, t1, moves[k].pos0, moves[k].pos1, moves[k].target0, moves[k].target1});
  }
  sb_shots(s, shots);

  // The key light answers the kick: on the beat it stands beside the
  // camera, lighting the faces of the cube block we see, then swings round
  // to the block's side over a third of a beat, its highlight sweeping
  // across.
  const std::vector<SceneBeat> beats = scene_beats(10);
  std::vector<std::vector<PulseStep>> sweeps(10);
  for (int k = 0; k < 10; ++k) {
    const Vec3 eye = moves[k].pos0;
    const Vec3 d = normalize(Vec3{eye.x - block.x, eye.y - block.y, 0});
    const Vec3 side{-d.y, d.x, 0};
    const Vec3 front = block + d * 260 + Vec3{0, 0, 180}, across = block + side * 260 + Vec3{0, 0, 120};
    // It settles at the side, so the block never goes dark between beats.
    sweeps[k] = {{0, front.x, front.y, front.z}, {0.35, across.x, across.y, across.z}, {0.98, across.x, across.y, across.z}};
  }
  const Vec3 rest = block + Vec3{0, 400, 40};
  s.lights[0] = {.name = "key",
                 .enabled = true,
                 .pos = rest,
                 .ambient = {0.22f, 0.22f, 0.22f},
                 .diffuse = {1.2f, 1.15f, 1.05f},
                 .specular = {1, 1, 1},
                 .positions = beat_track(beats,
                                         [&](const SceneBeat& b) -> const std::vector<PulseStep>* {
                                           int k = (b.bar - 82) / 2;
                                           return k >= 0 && k < 10 ? &sweeps[k] : nullptr;
                                         },
                                         key(0, rest))};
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
                           .texture = night ? "hallwall.tga" : "hallwall_day.tga",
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
  // The back wall stands only behind the stage: the night orbit starts at
  // the stage corner, where a full-width wall filled the picture.
  geo_append(walls, geo_box({-196, 150, 0}, {-112, 156, 48}, 1.0f / 48));
  geo_append(walls, geo_box({112, 150, 0}, {196, 156, 48}, 1.0f / 48));
  geo_append(walls, geo_box({-112, 150, 0}, {112, 156, 140}, 1.0f / 48));
  s.add_object({.name = "walls", .mesh = in_hall(walls), .material = m.wall});
}

// The stage with the big screen and the speaker stacks beside it.
void hall_stage(SceneDef& s, const HallMaterials& m, bool night) {
  s.add_object({.name = "stage", .mesh = in_hall(geo_box({-110, 100, 0}, {110, 150, 14}, 1.0f / 40)),
                .material = m.steel});
  s.add_object({.name = "big screen",
                .mesh = in_hall(geo_quad({-90, 146, 30}, {90, 146, 30}, {90, 146, 130}, {-90, 146, 130})),
                .material = m.big_screen});
  Mesh speakers;
  for (int side = -1; side <= 1; side += 2)
    if (!night) {
      for (int k = 0; k < 3; ++k)
        geo_append(speakers, geo_box({side * 120.0f - 14, 118, 14.0f + 28 * k}, {side * 120.0f + 14, 146, 40.0f + 28 * k}));
    } else {
      // By night the orbit starts behind the stage's corner, where a stack
      // two metres tall filled the lower right of the picture: low wedges
      // at the stage's front edge instead.
      geo_append(speakers, geo_box({side * 100.0f - 15, 100, 14}, {side * 100.0f + 15, 114, 30}));
    }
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

// By night the picture answers the kick with objects that show only for a
// moment after each beat (see night_window): brighter copies of the light
// cones and pools of light on the floor, and the big screen flaring for its
// first eighth (a quarter on the bar line). Nested windows of one thing in
// weaker and weaker copies make a flash that comes at once and dies away
// in steps over the beat. Between the kicks, on the off-beat where the
// open hat plays (the drop's second half), the lamps on the truss answer
// in cyan: the night swings violet-cyan where the other drops pump on the
// beat alone.
constexpr float NIGHT_WINDOW_DISTANCE = 60;

void night_beats(SceneDef& s, const Mesh& cones) {
  auto additive = [&](const char* name, const char* texture, Col3 c) {
    return s.add_material({.name = name,
                           .texture = texture,
                           .ambient = c,
                           .lit = false,
                           .depthtest = VTL_DEPTH_TEST_ONLY,
                           .blend = BLEND_ADD,
                           .wrap = VTL_WRAP_CLAMP});
  };
  auto times = [](Col3 c, float k) { return Col3{c.r * k, c.g * k, c.b * k}; };
  const Col3 violet{0.9f, 0.6f, 1.0f}, pool_violet{0.75f, 0.5f, 1.0f}, cyan{0.3f, 0.85f, 1.0f};
  // (window length in sync units, share of the flash's full strength)
  struct Step {
    int material;
    double to;
  };
  const std::vector<Step> beam_steps = {{additive("beat cones", "beamcone.tga", times(violet, 0.45f)), 140},
                                        {additive("beat cones, fading", "beamcone.tga", times(violet, 0.3f)), 380},
                                        {additive("beat cones, last", "beamcone.tga", times(violet, 0.2f)), 720}};
  const std::vector<Step> pool_steps = {{additive("light pools", "glow.tga", times(pool_violet, 0.5f)), 170},
                                        {additive("light pools, fading", "glow.tga", times(pool_violet, 0.25f)), 430}};
  const int screen_m = additive("screen flare", "glow.tga", {0.8f, 0.6f, 1.0f});
  const std::vector<Step> lamp_steps = {{additive("off-beat lamps", "glow.tga", times(cyan, 0.7f)), 110},
                                        {additive("off-beat lamps, fading", "glow.tga", times(cyan, 0.35f)), 300}};
  Mesh pools, lamps;
  for (int k = 0; k < 4; ++k) {
    const Vec3 c{-135 + k * 90.0f, 40, 1.5f};
    geo_append(pools, geo_quad(c + Vec3{-80, -80, 0}, c + Vec3{80, -80, 0}, c + Vec3{80, 80, 0}, c + Vec3{-80, 80, 0}));
  }
  // The lamps on the truss flare too, seen from any side: with the pools on
  // the beat, alone on the off-beat.
  for (int k = 0; k < 10; ++k) {
    const Vec3 c{-160 + k * 35.5f, 100, 236};
    const float r = 26;
    geo_append(lamps, geo_quad(c + Vec3{-r, 0, -r}, c + Vec3{r, 0, -r}, c + Vec3{r, 0, r}, c + Vec3{-r, 0, r}));
    geo_append(lamps, geo_quad(c + Vec3{0, -r, -r}, c + Vec3{0, r, -r}, c + Vec3{0, r, r}, c + Vec3{0, -r, r}));
  }
  geo_append(pools, lamps);
  pools = in_hall(pools);
  lamps = in_hall(lamps);
  const Mesh beams = in_hall(cones);
  const Mesh flare = in_hall(geo_quad({-120, 144, 10}, {120, 144, 10}, {120, 144, 150}, {-120, 144, 150}));
  s.drawdistance = NIGHT_WINDOW_DISTANCE;
  const std::vector<TlEntry> v = tl_entries();
  for (size_t i = 0; i < v.size(); ++i) {
    const TlEntry& e = v[i];
    if (e.part != 13) continue;
    const int end = i + 1 < v.size() ? v[i + 1].start() : e.start() + 4 * MUS_SYNC_PER_BAR;
    for (int b = e.start(); b < end; b += MUS_SYNC_PER_BEAT) {
      const bool bar_line = (b / MUS_SYNC_PER_BEAT) % MUS_BEATS_PER_BAR == 0;
      // Named by the beat they answer (the last number of the name).
      auto add = [&](const std::string& what, const Mesh& m, int material, double from, double to) {
        OrbitWindow w = night_window(b + from - 8, b + from + to, e.origin, e.param[0], NIGHT_WINDOW_DISTANCE);
        s.add_object({.name = what + " " + std::to_string(b / MUS_SYNC_PER_BEAT),
                      .mesh = m,
                      .material = material,
                      .passno = 1,
                      .cull = false,
                      .distancemode = 1,
                      .pivot = w.pivot});
      };
      // The later, fainter steps are cut short where the orbit leaves no
      // room for their whole window (at the night's end the closing orbit
      // carries on just outside it).
      auto fading = [&](const std::string& what, const Mesh& m, const std::vector<Step>& steps, double from) {
        for (size_t k = 0; k < steps.size(); ++k)
          // On an entry's first beat the eye came from the entry before, on
          // another radius: only a short window keeps clear of its path.
          for (double to = b == e.start() ? std::min(steps[k].to, 340.0) : steps[k].to;; to -= 40) {
            try {
              add(what + " " + std::to_string(k), m, steps[k].material, from, to);
              break;
            } catch (const std::runtime_error&) {
              if (k == 0 || to - 40 < steps[0].to) throw;
            }
          }
      };
      fading("beat beams", beams, beam_steps, 0);
      fading("beat pools", pools, pool_steps, 0);
      add("beat flare", flare, screen_m, 0, bar_line ? 250 : 125);
      // The open hat plays the off-beats in the drop's second half.
      const int night_bar = b / MUS_SYNC_PER_BAR - mus_section_find("night")->first_bar;
      if (night_bar >= 4) fading("off-beat lamps", lamps, lamp_steps, 500);
    }
  }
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
  night_beats(s, cones);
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

// By day: the lamps under the truss flash on the kicks (the day's routine
// draws no particles, so the accents are objects that show for a moment),
// dust in the light, and the haze at the horizon.
void day_show(SceneDef& s, int emitter) {
  // The day's kick falls on the first and third beat (half time) up to its
  // last bar, which rolls into the night.
  const std::vector<SceneBeat> beats = scene_beats(12, true);
  int flare_m = s.add_material({.name = "lamp flare",
                                .texture = "glow.tga",
                                .ambient = {1.0f, 0.85f, 0.6f},
                                .lit = false,
                                .depthtest = VTL_DEPTH_TEST_ONLY,
                                .blend = BLEND_ADD,
                                .wrap = VTL_WRAP_CLAMP});
  Mesh flares;
  for (int k = 0; k < 10; ++k) {
    const Vec3 c{-160 + k * 35.5f, 100, 236};
    const float r = 22;
    // Three crossed squares read as a glow from any side.
    geo_append(flares, geo_quad(c + Vec3{-r, 0, -r}, c + Vec3{r, 0, -r}, c + Vec3{r, 0, r}, c + Vec3{-r, 0, r}));
    geo_append(flares, geo_quad(c + Vec3{0, -r, -r}, c + Vec3{0, r, -r}, c + Vec3{0, r, r}, c + Vec3{0, -r, r}));
    geo_append(flares, geo_quad(c + Vec3{-r, -r, 0}, c + Vec3{r, -r, 0}, c + Vec3{r, r, 0}, c + Vec3{-r, r, 0}));
  }
  const std::vector<PulseStep> on = {{0, 0, 0, 0}, {0.3, 0, 0, 0}};
  s.add_object({.name = "lamp flares",
                .mesh = in_hall(flares),
                .material = flare_m,
                .passno = 1,
                .cull = false,
                .positions = beat_track(beats, [&](const SceneBeat& b) { return b.bar < 127 && b.beat % 2 == 0 ? &on : nullptr; },
                                        key(0, 0, 0, -50000))});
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
  // The haze at the horizon: a band round the meadow, haze at the ground
  // fading to clear sky above, so the grass does not end on a hard line.
  int haze_m = s.add_material({.name = "horizon haze",
                               .texture = "haze_day.tga",
                               .ambient = {1, 1, 1},
                               .lit = false,
                               .depthtest = VTL_DEPTH_TEST_ONLY,
                               .blend = BLEND_ALPHA,
                               .wrap = VTL_WRAP_CLAMP});
  Mesh band = geo_cylinder(1420, -4, 300, 48, false);
  geo_flip(band);
  s.add_object({.name = "horizon haze", .mesh = in_hall(band), .material = haze_m, .passno = 1, .cull = false});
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
    // A low sun from the front right, a cool sky from behind: walls facing
    // the sun are bright, the others in blue shade, so the shapes read.
    s.lights[0] = {.name = "sun",
                   .enabled = true,
                   .pos = {1500, -1300, 1100},
                   .ambient = {0.22f, 0.22f, 0.24f},
                   .diffuse = {1.15f, 1.02f, 0.82f},
                   .specular = {0.9f, 0.85f, 0.7f}};
    s.lights[1] = {.name = "sky",
                   .enabled = true,
                   .pos = {-1200, 900, 700},
                   .ambient = {0.08f, 0.1f, 0.14f},
                   .diffuse = {0.3f, 0.38f, 0.55f}};
    // The stage lamps flash with the kick: over the stage on the beat, then
    // down behind the stage wall over half a beat.
    const std::vector<SceneBeat> beats = scene_beats(12, true);
    const Vec3 up = hall_centre + Vec3{0, 40, 220}, down = hall_centre + Vec3{0, 40, -200};
    const std::vector<PulseStep> pulse = {{0, up.x, up.y, up.z}, {0.45, down.x, down.y, down.z}};
    s.lights[2] = {.name = "stage flash",
                   .enabled = true,
                   .pos = down,
                   .diffuse = {0.85f, 0.7f, 0.45f},
                   .specular = {0.5f, 0.45f, 0.3f},
                   .positions = beat_track(beats,
                                           [&](const SceneBeat& b) { return b.bar < 127 && b.beat % 2 == 0 ? &pulse : nullptr; },
                                           key(0, down))};
  }
}

// The party hall by day or by night.
SceneDef hall(const std::string& name, bool night) {
  SceneDef s;
  s.name = name;
  const HallMaterials m = hall_materials(s, night);
  hall_shell(s, m);
  hall_stage(s, m, night);
  hall_seats(s, m);
  hall_truss(s, m);
  hall_banners(s, m);
  if (night)
    night_show(s, m.emitter);
  else
    day_show(s, m.emitter);
  hall_lights(s, night);
  if (!night) {
    // By day the meadow fades into the haze of the horizon band.
    const FogDef haze{.enabled = true, .start = 800, .end = 2000, .r = 0.8f, .g = 0.87f, .b = 0.95f};
    for (ObjDef& o : s.objects)
      if (o.name != "horizon haze") o.fog = haze;
  }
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

namespace {

// A curved guard over part of a wheel turning about the x axis: the band at
// radius r from angle a0 to a1 (about x, 0 pointing -y, rising towards +z)
// and the two side plates from r_in, between x0 and x1.
Mesh wheel_guard(float r_in, float r, float x0, float x1, float a0, float a1, int seg) {
  Mesh m;
  auto at = [](float x, float rr, float a) { return Vec3{x, -rr * std::cos(a), rr * std::sin(a)}; };
  for (int i = 0; i < seg; ++i) {
    float b0 = a0 + (a1 - a0) * i / seg, b1 = a0 + (a1 - a0) * (i + 1) / seg;
    Vec3 n0{0, -std::cos(b0), std::sin(b0)}, n1{0, -std::cos(b1), std::sin(b1)};
    int a = m.add_vertex(at(x0, r, b0), n0, {0, 0}), b = m.add_vertex(at(x1, r, b0), n0, {1, 0});
    int c = m.add_vertex(at(x1, r, b1), n1, {1, 1}), d = m.add_vertex(at(x0, r, b1), n1, {0, 1});
    m.add_quad(a, d, c, b);
    for (int side = 0; side < 2; ++side) {
      float x = side ? x1 : x0;
      Vec3 n{side ? 1.0f : -1.0f, 0, 0};
      int p = m.add_vertex(at(x, r_in, b0), n, {0, 0}), q = m.add_vertex(at(x, r, b0), n, {1, 0});
      int u = m.add_vertex(at(x, r, b1), n, {1, 1}), v = m.add_vertex(at(x, r_in, b1), n, {0, 1});
      if (side) m.add_quad(p, q, u, v);
      else m.add_quad(p, v, u, q);
    }
  }
  return m;
}

// A mesh along z turned to lie along x.
Mesh along_x(Mesh m, Vec3 centre) { return geo_transformed(m, {.rot_deg = {0, 90, 0}, .move = centre}); }

} // namespace

SceneDef scene_part5() {
  SceneDef s;
  s.name = "part5";
  const FogDef fog{.enabled = true, .start = 420, .end = 2100, .r = 0.2f, .g = 0.17f, .b = 0.15f};
  int floor_m = s.add_material({.name = "floor plates",
                                .texture = "metal.tga",
                                .utile = 8,
                                .vtile = 8,
                                .ambient = {0.2f, 0.19f, 0.18f},
                                .diffuse = {0.72f, 0.68f, 0.64f},
                                .specular = {0.5f, 0.45f, 0.4f},
                                .shine = 25});
  int grate_m = s.add_material({.name = "grating",
                                .texture = "grating.tga",
                                .utile = 10,
                                .vtile = 3,
                                .ambient = {0.18f, 0.16f, 0.15f},
                                .diffuse = {0.7f, 0.65f, 0.6f},
                                .alphatest = 0.5f});
  int rust_m = s.add_material({.name = "rusted steel",
                               .texture = "rust.tga",
                               .envmap = "envgold.tga",
                               .ambient = {0.15f, 0.12f, 0.1f},
                               .diffuse = {0.75f, 0.6f, 0.5f},
                               .specular = {0.5f, 0.4f, 0.3f},
                               .shine = 30,
                               .envcolor = {0.18f, 0.1f, 0.05f}});
  // Material 3: every object of it throws sparks (the routine flickers them).
  int hot_m = s.add_material({.name = "hot metal",
                              .texture = "glow.tga",
                              .ambient = {1.0f, 0.6f, 0.25f},
                              .lit = false,
                              .depthtest = VTL_DEPTH_TEST_ONLY,
                              .blend = BLEND_ADD,
                              .wrap = VTL_WRAP_CLAMP});
  // The grinder: painted cast iron, bright enough to read against the dark
  // hall; the wheels are grey stone with a blue paper label that shows the
  // spin.
  int paint_m = s.add_material({.name = "grinder paint",
                                .texture = "grinderpaint.tga",
                                .envmap = "envgold.tga",
                                .ambient = {0.16f, 0.2f, 0.18f},
                                .diffuse = {0.45f, 0.72f, 0.6f},
                                .specular = {0.9f, 0.9f, 0.85f},
                                .shine = 45,
                                .envcolor = {0.16f, 0.14f, 0.1f}});
  int wheel_m = s.add_material({.name = "grinding wheel",
                                .texture = "grindwheel.tga",
                                .ambient = {0.3f, 0.3f, 0.32f},
                                .diffuse = {0.85f, 0.85f, 0.9f},
                                .specular = {0.2f, 0.2f, 0.2f},
                                .shine = 10});
  int rim_m = s.add_material({.name = "wheel rim",
                              .texture = "grindrim.tga",
                              .ambient = {0.3f, 0.3f, 0.32f},
                              .diffuse = {0.8f, 0.8f, 0.85f}});
  int bright_m = s.add_material({.name = "bright steel",
                                 .texture = "steel.tga",
                                 .envmap = "envgold.tga",
                                 .ambient = {0.2f, 0.2f, 0.2f},
                                 .diffuse = {0.7f, 0.7f, 0.72f},
                                 .specular = {1, 1, 1},
                                 .shine = 70,
                                 .envcolor = {0.35f, 0.25f, 0.15f}});
  int lamp_m = s.add_material({.name = "lamp glow",
                               .texture = "glow.tga",
                               .ambient = {1.0f, 0.92f, 0.75f},
                               .lit = false,
                               .depthtest = VTL_DEPTH_TEST_ONLY,
                               .blend = BLEND_ADD,
                               .wrap = VTL_WRAP_CLAMP});

  auto fogged = [&](ObjDef o) {
    o.fog = fog;
    return s.add_object(std::move(o));
  };
  fogged({.name = "floor", .mesh = geo_plane(2400, 2400, 12, 12, 1), .material = floor_m});

  // The bench grinder stands at G: a pedestal, the motor along x, a wheel
  // on each end of the shaft. The left wheel grinds a bar laid on its rest;
  // the sparks leave its front edge at the contact point, down and forward.
  const Vec3 G{-120, 40, 0};
  const float axis_z = 112, wheel_r = 38, wheel_x = 54;
  const Vec3 left_wheel = G + Vec3{-wheel_x, 0, axis_z};
  const float contact_a = -0.45f; // radians below the front
  const Vec3 contact = left_wheel + Vec3{0, -wheel_r * std::cos(contact_a), wheel_r * std::sin(contact_a)};

  // 1: the kick's burst of sparks. Out of sight between the kicks (far below
  // the floor, past the far plane), at the contact point for the first
  // fifth of each beat with a kick: a burst, on top of the steady stream.
  const std::vector<SceneBeat> beats = scene_beats(16);
  const Vec3 hidden{0, 0, -20000};
  const std::vector<PulseStep> burst = {{0, contact.x, contact.y, contact.z}, {0.2, contact.x, contact.y, contact.z}};
  // The last two bars thin out without a kick.
  const int last_kick_bar = 119;
  ObjDef burst_o = sb_emitter("kick sparks", contact, lamp_m,
                              {.enabled = true,
                               .velocity = {0, -5.5f, -1.2f},
                               .spread = {6, 5, 6},
                               .color = {1.0f, 0.78f, 0.4f},
                               .look = PARTICLE_FADE_OUT | PARTICLE_SHRINK,
                               .power = 30,
                               .decay = 1,
                               .perframe = 36,
                               .texture = "spark.tga",
                               .size = 7});
  burst_o.positions = beat_track(beats, [&](const SceneBeat& b) { return b.bar <= last_kick_bar ? &burst : nullptr; },
                                 key(0, hidden));
  s.add_object(burst_o);

  Mesh body = geo_cylinder(34, 0, 6, 32);                               // foot
  geo_append(body, geo_cylinder(10, 6, axis_z - 20, 20));               // pedestal
  geo_append(body, geo_box({-30, -16, axis_z - 24}, {30, 16, axis_z - 16})); // saddle
  geo_append(body, along_x(geo_cylinder(25, -34, 34, 32), {0, 0, axis_z}));  // motor
  for (float x : {-36.0f, 36.0f}) geo_append(body, along_x(geo_cylinder(20, -3, 3, 28), {x, 0, axis_z})); // end caps
  // Guards over the back and top of each wheel; the front and bottom stay open.
  for (float side : {-1.0f, 1.0f})
    geo_append(body, wheel_guard(10, wheel_r + 5, side * wheel_x - 9, side * wheel_x + 9, 0.55f, 3.6f, 14),
               {.move = {0, 0, axis_z}});
  fogged({.name = "grinder", .mesh = geo_moved(body, G), .material = paint_m});

  // The wheels spin: their texture turns with the scroll (u runs around).
  const float turns_per_unit = 1.6f * 82 * 0.4615385f / 1000; // 1.6 turns a second
  Mesh faces, rims;
  for (float side : {-1.0f, 1.0f}) {
    for (float dx : {-6.0f, 6.0f})
      geo_append(faces, along_x(geo_annulus(5, wheel_r, 48, 0), {side * wheel_x + dx, 0, axis_z}));
    geo_append(rims, along_x(geo_cylinder(wheel_r, -6, 6, 48, false), {side * wheel_x, 0, axis_z}));
  }
  fogged({.name = "wheel faces", .mesh = geo_moved(faces, G), .material = wheel_m, .scroll = {4 * turns_per_unit, 0, 0}});
  fogged({.name = "wheel rims", .mesh = geo_moved(rims, G), .material = rim_m, .scroll = {turns_per_unit, 0, 0}});

  // Shaft, tool rests and the bar being ground, its tip at the contact point.
  Mesh steel = along_x(geo_cylinder(4, -wheel_x - 9, wheel_x + 9, 12), G + Vec3{0, 0, axis_z});
  for (float side : {-1.0f, 1.0f}) {
    const Vec3 w = G + Vec3{side * wheel_x, 0, axis_z};
    geo_append(steel, geo_box(w + Vec3{-10, -wheel_r - 22, -16}, w + Vec3{10, -wheel_r - 4, -12}));
    geo_append(steel, geo_box(w + Vec3{-3, -wheel_r - 6, -30}, w + Vec3{3, -wheel_r + 2, -12}));
  }
  geo_append(steel, geo_box(contact + Vec3{-4, -95, -1}, contact + Vec3{4, -1, 6}));
  fogged({.name = "rests and bar", .mesh = steel, .material = bright_m});

  // The work lamp on its arm over the grinder, and its glow.
  Mesh arm = geo_box(G + Vec3{70, 30, 0}, G + Vec3{78, 38, 250});
  geo_append(arm, geo_box(G + Vec3{-40, 30, 242}, G + Vec3{78, 38, 250}));
  geo_append(arm, geo_cone(22, 8, 214, 242, 20), {.move = G + Vec3{-40, 10, 0}});
  fogged({.name = "lamp arm", .mesh = arm, .material = rust_m});
  const Vec3 bulb = G + Vec3{-40, 10, 210};
  s.add_object({.name = "lamp glow",
                .mesh = geo_quad(bulb + Vec3{-24, 0, -24}, bulb + Vec3{24, 0, -24}, bulb + Vec3{24, 0, 24},
                                 bulb + Vec3{-24, 0, 24}),
                .material = lamp_m,
                .passno = 1,
                .cull = false});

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

  // The steady stream at the contact point (material 3: the routine flickers
  // it), and the weld seams further back, each moving along its weld line
  // (the routine samples them at a random time every frame).
  fogged({.name = "contact glow",
          .mesh = geo_quad({-9, -2, -9}, {9, -2, -9}, {9, -2, 9}, {-9, -2, 9}),
          .material = hot_m,
          .passno = 1,
          .cull = false,
          .positions = {key(0, contact)},
          .particle = {.enabled = true,
                       .velocity = {0, -4.5f, -1.6f},
                       .spread = {2.5f, 3, 3},
                       .color = {1.0f, 0.66f, 0.28f},
                       .look = PARTICLE_FADE_OUT | PARTICLE_SHRINK,
                       .power = 22,
                       .decay = 1,
                       .perframe = 9,
                       .texture = "spark.tga",
                       .size = 4}});
  const Vec3 seams[4][2] = {{{110, 295, 120}, {410, 295, 230}},
                            {{-330, 195, 46}, {-60, 195, 46}},
                            {{380, 200, 44}, {540, 320, 44}},
                            {{-260, 333, 60}, {-260, 333, 380}}};
  for (int k = 0; k < 4; ++k)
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
                         .perframe = 5,
                         .texture = "spark.tga",
                         .size = 4}});

  // A big gear wheel standing at the back.
  int gear_m = s.add_material({.name = "gear",
                               .texture = "metal.tga",
                               .envmap = "envgold.tga",
                               .ambient = {0.08f, 0.07f, 0.06f},
                               .diffuse = {0.35f, 0.28f, 0.22f},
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
  fogged({.name = "gear", .mesh = geo_transformed(gear, {.rot_deg = {90, 0, 0}, .move = {-360, 320, 170}}),
          .material = gear_m});

  // Light 0 flashes with the kick: high over the sparks at the beat, then
  // down through the floor over half a beat, so the floor and the grinder's
  // front light up and fade; below the floor it lights nothing the camera
  // sees. (The floor is lit at its vertices, 200 apart: a light close to it
  // would hardly show.)
  const Vec3 flash = contact + Vec3{0, -70, 170}, under = contact + Vec3{0, -70, -120};
  const std::vector<PulseStep> flash_steps = {{0, flash.x, flash.y, flash.z}, {0.55, under.x, under.y, under.z}};
  s.lights[0] = {.name = "kick flash",
                 .enabled = true,
                 .pos = under,
                 .diffuse = {1.3f, 0.75f, 0.35f},
                 .specular = {1, 0.7f, 0.4f},
                 .positions = beat_track(beats,
                                         [&](const SceneBeat& b) { return b.bar <= last_kick_bar ? &flash_steps : nullptr; },
                                         key(0, under))};
  s.lights[1] = {.name = "roof key",
                 .enabled = true,
                 .pos = {-420, -520, 760},
                 .ambient = {0.26f, 0.25f, 0.24f},
                 .diffuse = {0.95f, 0.93f, 0.9f},
                 .specular = {0.6f, 0.6f, 0.6f}};
  s.lights[2] = {.name = "work lamp",
                 .enabled = true,
                 .pos = bulb + Vec3{0, -30, -10},
                 .diffuse = {0.75f, 0.62f, 0.45f},
                 .specular = {0.8f, 0.7f, 0.5f}};
  s.lights[3] = {.name = "weld", .enabled = true, .pos = {-200, 240, 120}, .diffuse = {0.6f, 0.3f, 0.1f}};

  // A new shot every second bar, cut on the bar line, each one moving: an
  // orbit, a push in or a crane, always with the wheel and its sparks in the
  // left half (the typed lists fill the right half).
  s.fov = 0.95f;
  struct Move {
    Vec3 subject;
    float az0, az1, el0, el1, d0, d1;
  };
  const Vec3 stand = G + Vec3{0, 0, 90}, spray = contact + Vec3{0, -50, -40};
  const Move moves[10] = {
      {stand, -50, -15, 20, 14, 560, 430},        // the grinder in the shop
      {left_wheel, 35, 60, 8, 12, 230, 170},      // the wheel turning, from the side
      {spray, -20, 10, 3, 8, 300, 220},           // low, the sparks come at us
      {stand, 40, 5, 38, 24, 470, 380},           // crane down over it
      {left_wheel, 80, 58, 6, 10, 170, 150},      // the label spinning
      {spray, 15, -15, 10, 4, 260, 200},          // the fan of sparks, low
      {stand, -70, -35, 16, 22, 420, 500},        // round the back, the gear
      {contact, 25, 45, 14, 8, 170, 130},         // the bar on the wheel
      {stand, -10, 20, 26, 14, 520, 400},         // push in
      {spray, 50, 20, 10, 16, 300, 420},          // pulling away
  };
  std::vector<Shot> shots;
  for (int k = 0; k < 10; ++k) {
    const Move& m = moves[k];
    int t0 = k == 0 ? 0 : static_cast<int>(std::lround(scene_time_of_bar(16, 102 + 2 * k)));
    int t1 = k == 9 ? 1000 : static_cast<int>(std::lround(scene_time_of_bar(16, 104 + 2 * k)));
    Framing a = sb_frame(m.subject, m.az0, m.el0, m.d0, -0.4f, s.fov), b = sb_frame(m.subject, m.az1, m.el1, m.d1, -0.4f, s.fov);
    shots.push_back({t0, t1, a.pos, b.pos, a.target, b.target});
  }
  sb_shots(s, shots);
  s.near_ = 5;
  s.far_ = 4000;
  return s;
}
