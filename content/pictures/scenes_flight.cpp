// The flight: the craft in the trench (part3), the crash (part3crashed) and
// the wire city (part4).
#include "scenebuild.h"

#include <algorithm>
#include <cmath>

namespace {

// The hull texture is laid out for the fuselage: 64 units of the hull a
// texture width around it. A cylinder's own mapping would wrap the whole
// texture round a pod a fifth of that size and stretch the lettering
// along it; here the texture runs along the pod at the fuselage's scale
// (the lettering reads along its length, the stripe runs down its side)
// and the end caps show a patch of plain plates.
Mesh engine_pod(float r, float z0, float z1, int segments) {
  Mesh m = geo_cylinder(r, z0, z1, segments);
  const float per_unit = 1.0f / 64, around = 2 * GEO_PI * r * per_unit;
  const size_t side = 2 * static_cast<size_t>(segments + 1);
  for (size_t i = 0; i < m.pos.size(); ++i) {
    if (i < side) {
      float a = static_cast<float>(i % (segments + 1)) / segments;
      m.uv[i] = {(m.pos[i].z - z0) * per_unit, 0.33f + a * around};
    } else {
      m.uv[i] = {m.pos[i].x * per_unit + 0.15f, m.pos[i].y * per_unit + 0.15f};
    }
  }
  return m;
}

// The craft, nose along +y, centred on its own origin.
Mesh craft_mesh(bool broken) {
  Mesh m;
  // Fuselage: a hexagonal profile extruded along y.
  std::vector<Vec2> body = {{-12, -6}, {12, -6}, {16, 4}, {8, 12}, {-8, 12}, {-16, 4}};
  Xform along_y;
  along_y.rot_deg = {-90, 0, 0};
  Mesh fus = geo_extrude(body, -60, 50);
  for (auto& p : fus.pos) // taper the nose
    if (p.z > 20) {
      float k = 1 - (p.z - 20) / 45;
      p.x *= k, p.y = p.y * k + 2;
    }
  geo_smooth_normals(fus);
  geo_append(m, fus, along_y);
  // Wings: swept flat shapes.
  std::vector<Vec2> wing = {{10, -40}, {70, -52}, {76, -36}, {14, 10}};
  Xform left, right;
  left.move = {0, 0, -1};
  geo_append(m, geo_extrude(wing, -2, 2), left);
  if (!broken) {
    right.scale = {-1, 1, 1};
    right.move = {0, 0, -1};
    geo_append(m, geo_extrude(wing, -2, 2), right);
  }
  // Fins and engine pods.
  std::vector<Vec2> fin = {{-50, 0}, {-20, 0}, {-40, 26}, {-55, 26}};
  for (int s = -1; s <= 1; s += 2) {
    Xform f;
    f.rot_deg = {90, 0, 90};
    f.move = {s * 14.0f, 0, 10};
    geo_append(m, geo_extrude(fin, -1.5f, 1.5f), f);
    Xform pod;
    pod.rot_deg = {90, 0, 0};
    pod.move = {s * 24.0f, 0, -2};
    geo_append(m, engine_pod(7, -30, 58, 16), pod);
  }
  return m;
}

MatDef hull_material() {
  return {.name = "hull",
          .texture = "hull.tga",
          .envmap = "envspace.tga",
          .ambient = {0.2f, 0.2f, 0.25f},
          .diffuse = {0.9f, 0.9f, 0.95f},
          .specular = {0.9f, 0.9f, 1.0f},
          .shine = 60,
          .envcolor = {0.25f, 0.3f, 0.45f}};
}

ParticleDef exhaust() {
  return {.enabled = true,
          .velocity = {0, -13, 0},
          .spread = {1.6f, 2.5f, 1.6f},
          .color = {1.0f, 0.55f, 0.2f},
          .look = PARTICLE_FADE_OUT | PARTICLE_SHRINK,
          .power = 24,
          .decay = 1,
          .perframe = 3,
          .texture = "fire.tga",
          .size = 11};
}

// The invisible material of emitter stand-ins.
MatDef emitter_material() { return {.name = "emitter", .lit = false}; }

Mesh rock(uint64_t seed, float r) {
  Mesh m = geo_sphere(r, 12, 8);
  GeoRand g(seed);
  for (auto& p : m.pos) {
    Vec3 n = normalize(p);
    float k = 0.75f + 0.5f * g.uniform();
    p = n * (r * k);
  }
  // Weld the seam so the lumps stay closed.
  for (size_t i = 0; i < m.pos.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (length(normalize(m.pos[i]) - normalize(m.pos[j])) < 1e-3f) {
        m.pos[i] = m.pos[j];
        break;
      }
  geo_smooth_normals(m);
  return m;
}

} // namespace

SceneDef scene_part3() {
  SceneDef s;
  s.name = "part3";
  int hull = s.add_material(hull_material());
  int glow_m = s.add_material({.name = "engine glow",
                               .texture = "glow.tga",
                               .ambient = {1.0f, 0.6f, 0.3f},
                               .lit = false,
                               .depthtest = VTL_DEPTH_TEST_ONLY,
                               .blend = BLEND_ADD,
                               .wrap = VTL_WRAP_CLAMP});
  int canopy_m = s.add_material({.name = "canopy",
                                 .envmap = "envspace.tga",
                                 .ambient = {0.02f, 0.04f, 0.08f},
                                 .diffuse = {0.1f, 0.15f, 0.3f},
                                 .specular = {1, 1, 1},
                                 .shine = 90,
                                 .envcolor = {0.6f, 0.7f, 1.0f}});
  int rock_m = s.add_material(
      {.name = "rock", .texture = "rock.tga", .ambient = {0.12f, 0.1f, 0.1f}, .diffuse = {0.75f, 0.65f, 0.6f}});
  int emit_m = s.add_material(emitter_material());

  // The craft flies just ahead of the camera, bobbing a little; what flies
  // with it shares its track.
  const Vec3 at{-100, -330, -115};
  std::vector<VTL_KEYVECTOR> flight;
  for (int t = 0; t <= 1000; t += 50)
    flight.push_back(key(t, at + Vec3{14 * std::sin(t * 0.031f), 0, 9 * std::sin(t * 0.047f)}));
  s.add_object({.name = "craft", .mesh = craft_mesh(false), .material = hull, .positions = flight});
  s.add_object({.name = "canopy",
                .mesh = geo_transformed(geo_sphere(9, 16, 8), {.scale = {1, 2.2f, 0.8f}, .move = {0, 8, 12}}),
                .material = canopy_m,
                .positions = flight});
  // Engine glows: flat discs at the nozzles, facing back towards the camera.
  Mesh glows;
  for (int side = -1; side <= 1; side += 2)
    geo_append(glows, geo_quad({side * 24.0f - 16, -31, -18}, {side * 24.0f + 16, -31, -18},
                               {side * 24.0f + 16, -31, 14}, {side * 24.0f - 16, -31, 14}));
  s.add_object(
      {.name = "engine glow", .mesh = glows, .material = glow_m, .passno = 1, .cull = false, .positions = flight});
  // Exhaust emitters behind the engines.
  for (int side = -1; side <= 1; side += 2) {
    ObjDef e = sb_emitter(side < 0 ? "exhaust left" : "exhaust right", {0, 0, 0}, emit_m, exhaust());
    e.positions.clear();
    for (const auto& k : flight) e.positions.push_back(key(k.time, k.x + side * 24, k.y - 34, k.z - 2));
    s.add_object(e);
  }
  // Space dust rushing past: one point far ahead, a wide cone of velocities.
  s.add_object(sb_emitter("space dust", {-100, 3600, -80}, emit_m,
                          {.enabled = true,
                           .velocity = {0, -42, 0},
                           .spread = {14, 0, 9},
                           .color = {0.55f, 0.65f, 0.9f},
                           .look = PARTICLE_FADE_IN,
                           .power = 95,
                           .decay = 1,
                           .perframe = 4,
                           .texture = "spark.tga",
                           .size = 5}));
  // Rocks that drift past once the trench has risen (beyond the far plane before).
  for (int k = 0; k < 7; ++k) {
    GeoRand g(900 + k);
    float x = g.range(-900, 700), z = g.range(-500, 350);
    if (std::fabs(x + 100) < 200) x += (x < -100 ? -300.0f : 300.0f);
    int t0 = 220 + k * 100;
    s.add_object({.name = "rock " + std::to_string(k),
                  .mesh = rock(40 + k, g.range(40, 110)),
                  .material = rock_m,
                  .positions = {key(t0, x, 30000, z), key(t0 + 1, x, 16000, z), key(t0 + 170, x, -2000, z),
                                key(t0 + 171, x, -30000, z)}});
  }

  s.lights[0] = {.name = "sky",
                 .enabled = true,
                 .pos = {-100, -900, 700},
                 .ambient = {0.12f, 0.12f, 0.18f},
                 .diffuse = {0.75f, 0.8f, 1.0f},
                 .specular = {0.6f, 0.6f, 0.7f}};
  s.lights[1] = {.name = "exhaust", .enabled = true, .pos = {-100, -460, -200}, .diffuse = {1.0f, 0.45f, 0.15f}};
  s.lights[2] = {.name = "side", .enabled = true, .pos = {600, 400, 200}, .diffuse = {0.25f, 0.3f, 0.5f}};
  // The routine runs this scene at 40 units a bar from 2 (bar 24): a new
  // shot every four bars, the craft kept whole in the right half once the
  // text types in the left one (its wings span 150: the space shots stand
  // back far enough for both tips). The first shot is the chase through
  // the trench.
  s.fov = 1.0f;
  auto shot = [&](int t0, int t1, float az, float el, float dist, float sx, float turn, float closer) {
    Framing a = sb_frame(at, az, el, dist, sx, s.fov), b = sb_frame(at, az + turn, el, dist - closer, sx, s.fov);
    return Shot{t0, t1, a.pos, b.pos, a.target, b.target};
  };
  sb_shots(s, {{0, 162, {-100, -600, -40}, {-95, -590, -50}, {-100, 1400, -400}, {-95, 1400, -410}},
               shot(162, 322, -20, 10, 300, 0.4f, 6, 30),
               shot(322, 482, -90, 6, 300, 0.4f, 10, 40),
               shot(482, 642, 155, 12, 330, 0.45f, 12, 40),
               shot(642, 802, -30, 42, 380, 0.4f, 10, 40),
               shot(802, 1000, 8, 5, 340, 0.42f, -6, 40)});
  s.near_ = 10;
  s.far_ = 20000;
  return s;
}

SceneDef scene_part3crashed() {
  SceneDef s;
  s.name = "part3crashed";
  // A dusk haze of smoke: far things fade to a warm brown, not to black.
  const FogDef fog{.enabled = true, .start = 800, .end = 7000, .r = 0.58f, .g = 0.32f, .b = 0.19f};
  MatDef hull = hull_material();
  hull.texture = "hullburnt.tga";
  int hull_m = s.add_material(hull);
  int ground_m = s.add_material({.name = "scorched ground",
                                 .texture = "furrow.tga",
                                 .utile = 3,
                                 .vtile = 1,
                                 .ambient = {0.42f, 0.26f, 0.17f},
                                 .diffuse = {0.85f, 0.65f, 0.5f}});
  int rock_m = s.add_material(
      {.name = "debris", .texture = "rock.tga", .ambient = {0.22f, 0.14f, 0.1f}, .diffuse = {0.7f, 0.55f, 0.45f}});
  int emit_m = s.add_material(emitter_material());
  int ember_m = s.add_material({.name = "embers",
                                .texture = "lava.tga",
                                .ambient = {1, 0.6f, 0.3f},
                                .lit = false,
                                .depthtest = VTL_DEPTH_TEST_ONLY,
                                .blend = BLEND_ADD,
                                .depthfunc = DEPTH_LEQUAL});

  auto place = [&](ObjDef o, Vec3 at) {
    o.positions = {key(0, at)};
    o.fog = fog;
    return s.add_object(std::move(o));
  };
  // 0: the craft's hull, rolling upright as it slides in (bigger than in
  // the trench: it is seen from far away for most of the slide).
  const Xform big{.scale = {2.6f, 2.6f, 2.6f}};
  place({.name = "wreck", .mesh = geo_transformed(craft_mesh(true), big), .material = hull_m}, {0, 0, 40});
  // 1: the ground with the skid furrow; it never turns. The routine slides
  // it with everything else, so it is made the same all along y (a furrow
  // and scorch lines running along the slide): only the wreck is seen to move.
  Mesh ground_mesh = geo_heightfield(4000, 23000, 60, 4, 1, [](float x, float) {
    return -26 * std::exp(-x * x / (2 * 70 * 70)) + 10 * std::sin(x * 0.004f);
  });
  s.add_object({.name = "ground", .mesh = geo_moved(ground_mesh, {0, -8500, -10}), .material = ground_m, .fog = fog});
  // 2..5: pieces of the wreck.
  std::vector<Vec2> wing = {{10, -40}, {70, -52}, {76, -36}, {14, 10}};
  place({.name = "broken wing", .mesh = geo_transformed(geo_extrude(wing, -2, 2), big), .material = hull_m},
        {-260, -200, 10});
  place({.name = "engine pod",
         .mesh = geo_transformed(geo_cylinder(8, -30, 50, 16), {.scale = big.scale, .rot_deg = {90, 0, 25}}),
         .material = hull_m},
        {240, 160, 20});
  Mesh chunks;
  GeoRand g(77);
  for (int k = 0; k < 26; ++k) {
    Xform x;
    x.move = {g.range(-400, 400), g.range(-300, 900), 0};
    x.rot_deg = {g.range(0, 90), g.range(0, 90), g.range(0, 360)};
    geo_append(chunks, rock(300 + k, g.range(8, 26)), x);
  }
  place({.name = "debris", .mesh = chunks, .material = rock_m}, {0, 0, 4});
  place({.name = "glowing furrow",
         .mesh = geo_moved(geo_plane(140, 700, 1, 1), {0, 300, -8}),
         .material = ember_m,
         .passno = 1,
         .cull = false},
        {0, 0, 0});
  // 6..9: smoke and fire.
  const ParticleDef smoke{.enabled = true,
                          .velocity = {0.3f, 0.6f, 2.4f},
                          .spread = {2, 2, 1},
                          .color = {0.36f, 0.13f, 0.07f},
                          .look = PARTICLE_FADE_OUT | PARTICLE_GROW,
                          .power = 80,
                          .decay = 1,
                          .perframe = 2,
                          .texture = "smoke.tga",
                          .size = 110};
  const ParticleDef fire{.enabled = true,
                         .velocity = {0, 0.3f, 3.2f},
                         .spread = {3, 3, 2},
                         .color = {1, 0.45f, 0.12f},
                         .look = PARTICLE_FADE_OUT | PARTICLE_SHRINK,
                         .power = 28,
                         .decay = 1,
                         .perframe = 4,
                         .texture = "fire.tga",
                         .size = 40};
  s.add_object(sb_emitter("smoke hull", {0, 20, 110}, emit_m, smoke));
  s.add_object(sb_emitter("fire hull", {25, -100, 80}, emit_m, fire));
  s.add_object(sb_emitter("smoke pod", {240, 160, 60}, emit_m, smoke));
  s.add_object(sb_emitter("fire wing", {-260, -200, 24}, emit_m, fire));

  // The fire light rides along with the wreck (the routine's slide is
  // 18000 - 18 t along y at scene time t).
  s.lights[0] = {.name = "fire",
                 .enabled = true,
                 .pos = {20, -60, 260},
                 .ambient = {0.12f, 0.05f, 0.04f},
                 .diffuse = {1.2f, 0.6f, 0.25f},
                 .specular = {0.6f, 0.4f, 0.25f},
                 .positions = {key(0, 20, 18000 - 60, 260), key(1000, 20, -60, 260)}};
  s.lights[1] = {.name = "sky",
                 .enabled = true,
                 .pos = {-600, -400, 900},
                 .ambient = {0.12f, 0.08f, 0.07f},
                 .diffuse = {0.85f, 0.5f, 0.35f}};
  s.lights[2] = {.name = "rim",
                 .enabled = true,
                 .pos = {300, 900, 300},
                 .diffuse = {0.25f, 0.3f, 0.5f},
                 .specular = {0.3f, 0.3f, 0.4f}};
  // Low beside the furrow, looking up it towards where the wreck comes from;
  // the view tips down onto the wreck as it arrives.
  // The routine slides the world in by 18000 - 18 t. Two timeline entries
  // run it: 400..950 over four bars (the wreck comes in from the haze while
  // the camera backs away in front of it, a little slower than it comes)
  // and 950..1000 over the next four
  // (it settles; the view tips down onto it). 0..400 is never shown.
  auto wreck = [](float t) { return Vec3{0, 18000 - 18 * t, 40}; };
  const Vec3 back_off0{260, 9000, 120}, back_off1{300, -620, 150};
  sb_shots(s, {{0, 400, back_off0, back_off0, wreck(400), wreck(400)},
               {400, 950, back_off0, back_off1, wreck(400), wreck(950)},
               {950, 1000, back_off1, {230, -300, 360}, wreck(950), Vec3{0, 60, 10}}});
  s.fov = 0.9f;
  s.near_ = 10;
  s.far_ = 30000;
  return s;
}

SceneDef scene_part4() {
  SceneDef s;
  s.name = "part4";
  int facade_m = s.add_material({.name = "facade",
                                 .texture = "windows.tga",
                                 .ambient = {0.6f, 0.65f, 0.85f},
                                 .diffuse = {0.7f, 0.75f, 0.9f},
                                 .specular = {0.3f, 0.35f, 0.5f},
                                 .shine = 20});
  int street_m = s.add_material({.name = "streets",
                                 .texture = "street.tga",
                                 .utile = 1,
                                 .vtile = 1,
                                 .ambient = {0.1f, 0.12f, 0.18f},
                                 .diffuse = {0.5f, 0.55f, 0.7f}});
  int glass_m = s.add_material({.name = "tower glass",
                                .texture = "windows.tga",
                                .envmap = "envspace.tga",
                                .ambient = {0.1f, 0.15f, 0.3f},
                                .diffuse = {0.5f, 0.6f, 0.9f},
                                .specular = {1, 1, 1},
                                .shine = 90,
                                .envcolor = {0.4f, 0.5f, 0.8f}});

  // 9 x 9 blocks 160 apart, built at 0.15 of that size: the wire pass lights
  // what lies within 100 of the eye, which at this size is a neighbourhood
  // of several blocks, so the city reads as a city from the first bar.
  const float k = 0.15f;
  auto city = [&](const Mesh& m) { return geo_transformed(m, {.scale = {k, k, k}}); };
  auto at = [&](Vec3 p) { return p * k; };
  Mesh near_b, far_b;
  GeoRand g(4242);
  for (int j = -4; j <= 4; ++j)
    for (int i = -4; i <= 4; ++i) {
      if (i == 0 && j == 0) continue; // the tower's block
      float cx = i * 160.0f, cy = j * 160.0f;
      bool near_street = (i == 0 || i == 1);
      float h = 60 + 260 * g.uniform() * (1 - 0.12f * (std::abs(i) + std::abs(j)) / 2);
      if (near_street) h = std::max(h, 150.0f);
      float w = 45 + 10 * g.uniform(), d = 45 + 10 * g.uniform();
      // Plain boxes: once the lit radius takes in the whole city, every
      // edge adds light, and finer grids would turn it into a white block.
      geo_append(near_street ? near_b : far_b,
                 geo_box_grid({cx - w, cy - d, 0}, {cx + w, cy + d, h}, std::max(2 * w, h), 1.0f / 40));
    }
  Mesh streets = geo_plane(1500, 1500, 15, 15, 9);
  s.add_object({.name = "streets", .mesh = city(streets), .material = street_m});
  s.add_object({.name = "blocks by the street", .mesh = city(near_b), .material = facade_m});
  // 2: the tower in the middle; its pivot is the top, where the burst
  // starts, a burst bigger than the city's scale so it reads over it.
  const float kb = 2.5f * k;
  Mesh tower = geo_box_grid({-50, -50, 0}, {50, 50, 380}, 95, 1.0f / 40);
  geo_append(tower, geo_box_grid({-30, -30, 380}, {30, 30, 440}, 60, 1.0f / 40));
  geo_append(tower, geo_cylinder(3, 440, 520, 8));
  s.add_object({.name = "tower",
                .mesh = city(tower),
                .material = glass_m,
                .pivot = at({0, 0, 520}),
                .particle = {.enabled = false, // switched on by the routine when the burst lands
                             .velocity = {0, 0, 0.8f * kb},
                             .spread = {9 * kb, 9 * kb, 9 * kb},
                             .color = {1.0f, 0.82f, 0.55f},
                             .look = PARTICLE_FADE_OUT,
                             .power = 70,
                             .decay = 1,
                             .perframe = 20,
                             .texture = "burst.tga",
                             .size = 24 * kb}});
  s.add_object({.name = "blocks", .mesh = city(far_b), .material = facade_m});

  s.lights[0] = {.name = "moon",
                 .enabled = true,
                 .pos = at({-800, -1200, 1500}),
                 .ambient = {0.15f, 0.18f, 0.3f},
                 .diffuse = {0.6f, 0.7f, 1.0f},
                 .specular = {0.4f, 0.4f, 0.6f}};
  s.lights[1] = {.name = "tower",
                 .enabled = true,
                 .pos = at({0, 0, 540}),
                 .diffuse = {1.0f, 0.75f, 0.45f},
                 .specular = {0.6f, 0.5f, 0.4f}};
  s.lights[2] = {.name = "street", .enabled = true, .pos = at({80, -300, 30}), .diffuse = {0.2f, 0.45f, 0.7f}};
  // The routine runs this scene at 40 units a bar from 10: eight bars low
  // over the roofs along the street, eight gliding across towards the
  // tower, six circling it inside the city as the lit radius grows over
  // the whole of it; 1000 is the view the burst holds: the burst (about
  // 120 either side of a point above the spire) whole and right of the
  // typed list, the lit city under it, looking up a little.
  s.fov = 1.0f;
  const Framing burst_view = sb_frame(at({0, 0, 700}), -30, -6, 265, 0.3f, s.fov);
  sb_shots(s, {{0, 330, at({80, -860, 230}), at({80, -200, 260}), at({80, 330, 70}), at({80, 660, 100})},
               {330, 650, at({-660, -500, 360}), at({200, 400, 400}), at({0, 0, 200}), at({0, 330, 130})},
               {650, 890, at({330, -330, 300}), at({-200, -400, 330}), at({0, 0, 300}), at({0, 0, 300})},
               {890, 1000, at({1300, -2100, 700}), burst_view.pos, at({0, 0, 500}), burst_view.target}});
  s.near_ = 1;
  s.far_ = 3000;
  return s;
}
