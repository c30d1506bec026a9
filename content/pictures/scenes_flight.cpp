// The flight: the craft in the trench (part3), the crash (part3crashed) and
// the wire city (part4).
#include "scenebuild.h"
#include "timeline_gen.h"

#include <algorithm>
#include <cmath>
#include <functional>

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


// Where flares and emitters wait between their beats: far below everything
// and beyond every far plane, so what they spawn there is never seen.
const Vec3 PARKED{0, 0, -1.0e6f};

// Keys that show a thing at `at` from `on` to `off` and park it otherwise.
// Each switch is a zero-length segment, which the engine never
// interpolates: the thing appears and goes at once, it does not fly.
void switch_on(std::vector<VTL_KEYVECTOR>& keys, int on, int off, Vec3 at) {
  if (keys.empty()) keys.push_back(key(0, PARKED));
  keys.insert(keys.end(), {key(on, PARKED), key(on, at), key(off, at), key(off, PARKED)});
}

// A camera view at one time, and the jolt a beat gives it.
struct View {
  Vec3 pos, target;
};
using ViewAt = std::function<View(float)>;
using Kick = std::function<bool(int, View&)>;

// A shot through keys at the given times (first and last: its cuts). The
// engine runs the camera through its keys on a smooth curve; where kick
// changes the view at a key, the key is written twice, plain then kicked,
// so the camera jumps on that time and eases back by the next key: the
// jolt lands on the beat instead of being anticipated.
void add_shot(SceneDef& s, const std::vector<int>& times, const ViewAt& view, const Kick& kick) {
  for (size_t i = 0; i < times.size(); ++i) {
    int t = times[i];
    View v = view(static_cast<float>(t)), k = v;
    bool first = i == 0, last = i + 1 == times.size();
    s.cam_pos.push_back(key(t, v.pos));
    s.cam_target.push_back(key(t, v.target));
    if (!last && kick && kick(t, k)) {
      s.cam_pos.push_back(key(t, k.pos));
      s.cam_target.push_back(key(t, k.target));
    } else if (first || last) {
      s.cam_pos.push_back(key(t, v.pos));
      s.cam_target.push_back(key(t, v.target));
    }
  }
}

// The times from t0 to t1 in steps (t1 always last).
std::vector<int> every(int t0, int t1, int step) {
  std::vector<int> v;
  for (int t = t0; t < t1; t += step) v.push_back(t);
  v.push_back(t1);
  return v;
}

Vec3 lerp(Vec3 a, Vec3 b, float k) { return a + (b - a) * k; }
float smooth(float k) {
  k = std::clamp(k, 0.0f, 1.0f);
  return k * k * (3 - 2 * k);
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
                               .wrap = VTL_WRAP_CLAMP,
                               // The flares may meet the glows at the same depth.
                               .depthfunc = DEPTH_LEQUAL});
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
  // with it shares its track. Out in space two shots move it: it comes on
  // towards a camera waiting ahead (bars 32-36) and, in the last phrase,
  // pulls away from the camera towards the planet.
  const Vec3 at{-100, -330, -115};
  const float come_on = 700, pull_away = 1500;
  auto craft_at = [=](float t) {
    Vec3 p = at + Vec3{14 * std::sin(t * 0.031f), 0, 9 * std::sin(t * 0.047f)};
    // It comes on from the bar line at a pace (a smooth start left it
    // standing for the shot's first bars, the camera waiting too).
    const float c = std::clamp((t - 322) / 160, 0.0f, 1.0f);
    p.y += come_on * (0.35f * c + 0.65f * smooth(c));
    const float k = std::clamp((t - 802) / 198, 0.0f, 1.0f);
    p.y += pull_away * k * k;
    return p;
  };
  std::vector<VTL_KEYVECTOR> flight;
  for (int t = 0; t <= 1000; t += 10) flight.push_back(key(t, craft_at(float(t))));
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
  // While a camera waits far ahead for the craft (bars 32-36), the craft is
  // small and the backdrop is fixed to the screen: a denser stream of dust
  // from behind that camera flows past it towards the craft, so the picture
  // keeps moving between the beats.
  {
    const Vec3 cam = craft_at(482) + Vec3{300, 470, 70};
    ObjDef d = sb_emitter("dust past the waiting camera", PARKED, emit_m,
                          {.enabled = true,
                           .velocity = {0, -24, 0},
                           .spread = {9, 3, 6},
                           .color = {0.6f, 0.7f, 0.95f},
                           .look = PARTICLE_FADE_IN,
                           .power = 60,
                           .decay = 1,
                           .perframe = 5,
                           .texture = "spark.tga",
                           .size = 6});
    d.positions.clear();
    switch_on(d.positions, 300, 484, cam + Vec3{-60, 420, -30});
    s.add_object(d);
  }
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

  // In the trench the sky light stands far down it, ahead: it grazes the
  // floor and walls near the camera, where the routine's segments (lit
  // half and full in turn) sweep most of the picture every frame, and
  // lights them as they come up from the distance. Out in space it lights
  // the craft from above behind the camera.
  s.lights[0] = {.name = "sky",
                 .enabled = true,
                 .pos = {-100, -900, 700},
                 .ambient = {0.12f, 0.12f, 0.18f},
                 .diffuse = {0.75f, 0.8f, 1.0f},
                 .specular = {0.6f, 0.6f, 0.7f},
                 .positions = {key(0, -100, 5000, 250), key(162, -100, 5000, 250), key(163, -100, -900, 700)}};
  s.lights[1] = {.name = "exhaust", .enabled = true, .pos = {-100, -460, -200}, .diffuse = {1.0f, 0.45f, 0.15f}};
  s.lights[2] = {.name = "side", .enabled = true, .pos = {600, 400, 200}, .diffuse = {0.25f, 0.3f, 0.5f}};

  // The routine runs this scene at 40 units a bar from 1.8 (bar 24): beat k
  // of the drop falls on 1.8 + 10 k, keyed on 2 + 10 k (9 ms late), and the
  // bar lines on every fourth. The first four bars chase the craft down the
  // trench (the floor rises to the eye at bar 28), then out in space a new
  // set-up on every four-bar phrase: close behind the engines, a camera
  // waiting ahead as the craft comes on, high over it, low under its belly,
  // and behind it as it pulls away. The craft stays whole in the right half,
  // where the text types in the left one (its wings span 150).
  s.fov = 1.0f;
  const int beats = 96;
  auto beat = [](int k) { return 2 + 10 * k; };
  struct Span {
    int t0, t1;
    ViewAt view;
  };
  std::vector<Span> spans;
  spans.push_back({0, beat(8), [](float t) {
                     float k = t / 82;
                     return View{lerp({-100, -600, -40}, {-95, -590, -50}, k), lerp({-100, 1400, -400}, {-95, 1400, -410}, k)};
                   }});
  // Ahead of the craft, low in the trench, looking back as it comes on.
  spans.push_back({beat(8), beat(16), [&](float t) {
                     float k = (t - 82) / 80;
                     return View{lerp({-30, 160, -45}, {-170, 110, -35}, k), lerp(at + Vec3{10, 0, 0}, at + Vec3{-10, -40, 10}, k)};
                   }});
  // A camera round the craft: azimuth, elevation and distance eased from
  // the first to the second value over the shot.
  struct Orbit {
    float az0, az1, el0, el1, d0, d1, x;
  };
  auto orbit = [&](int t0, int t1, Orbit o) {
    return [=, &s](float t) {
      float k = smooth((t - t0) / float(t1 - t0)) * 0.7f + (t - t0) / float(t1 - t0) * 0.3f;
      Framing f = sb_frame(craft_at(t), o.az0 + (o.az1 - o.az0) * k, o.el0 + (o.el1 - o.el0) * k, o.d0 + (o.d1 - o.d0) * k,
                           o.x, s.fov);
      return View{f.pos, f.target};
    };
  };
  // Close behind and above the engines, swinging across behind them.
  spans.push_back({beat(16), beat(32), orbit(beat(16), beat(32), {-28, 22, 20, 8, 335, 310, 0.45f})});
  // A camera that waits ahead and to the side, turning to keep the craft
  // in the right half as it comes on, growing from far to near.
  {
    // It drifts a little across as it waits, so nothing stands still.
    const Vec3 wait_end = craft_at(float(beat(48))) + Vec3{300, 470, 70};
    spans.push_back({beat(32), beat(48), [=, &s](float t) {
                       const Vec3 wait = wait_end + Vec3{-60, 0, 25} * (1 - (t - beat(32)) / float(beat(48) - beat(32)));
                       Vec3 d = craft_at(t) - wait;
                       float dist = length(d);
                       float az = std::atan2(d.x, d.y) * 180 / GEO_PI, el = -std::asin(d.z / dist) * 180 / GEO_PI;
                       Framing f = sb_frame(craft_at(t), az, el, dist, 0.42f, s.fov);
                       return View{f.pos, f.target};
                     }});
  }
  // High over the craft, turning round it: its plan against the planet.
  spans.push_back({beat(48), beat(64), orbit(beat(48), beat(64), {95, 190, 58, 48, 330, 290, 0.45f})});
  // Low under its belly from the side, rising towards its wing line.
  spans.push_back({beat(64), beat(80), orbit(beat(64), beat(80), {-125, -65, -34, -14, 300, 270, 0.45f})});
  // Behind it as it pulls away: the camera keeps its place and lets it go.
  {
    const Vec3 stay = craft_at(float(beat(80))) + Vec3{-70, -330, 95};
    spans.push_back({beat(80), 1000, [=, &s](float t) {
                       Vec3 d = craft_at(t) - stay;
                       float dist = length(d);
                       float az = std::atan2(d.x, d.y) * 180 / GEO_PI, el = -std::asin(d.z / dist) * 180 / GEO_PI;
                       Framing f = sb_frame(craft_at(t), az, el, dist, 0.4f, s.fov);
                       return View{f.pos, f.target};
                     }});
  }
  // On the kick the camera jumps a little towards what it looks at and
  // eases back over the beat: more on bar lines, most on the four-bar ones.
  auto push_of = [](int k) { return k % 16 == 0 ? 0.09f : k % 4 == 0 ? 0.055f : 0.025f; };
  auto push = [&](int t, View& v) {
    int k = (t - 2) / 10;
    if (t < 2 || (t - 2) % 10 != 0 || k >= 96) return false;
    v.pos = v.pos + (v.target - v.pos) * push_of(k);
    return true;
  };
  // Out in space the push dies away over the whole beat, keyed every two
  // units (the craft moves between the beats too, and the camera's curve
  // must follow it): eased back in half a beat, the camera stood still for
  // the other half of every beat where the craft barely moved.
  auto decaying = [&](const ViewAt& view) {
    return [=](float t) {
      View v = view(t);
      const float since = t - 2 - 10 * std::floor((t - 2) / 10);
      const int k = static_cast<int>(std::floor((t - 2) / 10));
      if (since > 0 && k >= 0 && k < 96) {
        const float f = push_of(k) * (1 - since / 10) * (1 - since / 10);
        v.pos = v.pos + (v.target - v.pos) * f;
      }
      return v;
    };
  };
  for (const Span& sp : spans) {
    std::vector<int> times = every(sp.t0 == 0 ? 2 : sp.t0, sp.t1, 10);
    if (sp.t0 == 0) times.insert(times.begin(), 0);
    if (sp.t0 >= beat(32)) {
      std::vector<int> fine;
      for (int t : times) {
        if (!fine.empty())
          for (int m = fine.back() + 2; m < t; m += 2) fine.push_back(m);
        fine.push_back(t);
      }
      add_shot(s, fine, decaying(sp.view), push);
    } else {
      add_shot(s, times, sp.view, push);
    }
  }
  auto view_at = [&](float t) {
    for (const Span& sp : spans)
      if (t >= sp.t0 && t < sp.t1) return sp.view(t);
    return spans.back().view(t);
  };

  // The kick light: on each beat it comes on from the camera's side and
  // swings round behind the craft over the beat, so the hull (and in the
  // trench the floor and walls, which this scene's lights light too) flares
  // and fades with the drums. Off the bar lines it starts further round:
  // a smaller flare.
  LightDef kick{.name = "kick",
                .enabled = true,
                .diffuse = {0.95f, 0.8f, 0.6f},
                .specular = {0.9f, 0.8f, 0.6f}};
  auto round_z = [](Vec3 d, float deg) {
    float a = deg * GEO_PI / 180, c = std::cos(a), sn = std::sin(a);
    return Vec3{d.x * c - d.y * sn, d.x * sn + d.y * c, d.z};
  };
  for (int k = 0; k < beats; ++k) {
    int b = beat(k);
    bool bar = k % 4 == 0;
    if (k < 16) {
      // In the trench: above it ahead of the craft, then down below the floor.
      kick.positions.insert(kick.positions.end(), {key(b, -100, 300, bar ? 900.0f : 350.0f), key(b + 3, -100, 1200, -200),
                                                   key(b + 6, -100, 1200, -900), key(b + 10, -100, 1200, -900)});
    } else {
      const Vec3 c0 = craft_at(float(b));
      Vec3 c = view_at(float(b)).pos - c0;
      Vec3 d = normalize(c + Vec3{0, 0, 0.4f * length(c)});
      kick.positions.insert(kick.positions.end(),
                            {key(b, c0 + round_z(d, bar ? 0.0f : 50.0f) * 800), key(b + 3, c0 + round_z(d, 115) * 800),
                             key(b + 6, c0 + round_z(d * -1, 0) * 800 + Vec3{0, 0, -300}),
                             key(b + 10, c0 + round_z(d * -1, 0) * 800 + Vec3{0, 0, -300})});
    }
  }
  s.lights[3] = kick;

  // The engines bloom on the kick: crossed glows round each nozzle, seen
  // from any side, nested in size. The widest shows for a tenth of the
  // beat, the next for a fifth, the core for three tenths: the light comes
  // at once on the beat and dies away over it. Bar lines add a wider one,
  // the four-bar lines a wider still.
  auto bloom = [](float r) {
    Mesh m;
    for (int side = -1; side <= 1; side += 2) {
      const Vec3 c{side * 24.0f, -36, -2};
      geo_append(m, geo_quad(c + Vec3{-r, 0, -r}, c + Vec3{r, 0, -r}, c + Vec3{r, 0, r}, c + Vec3{-r, 0, r}));
      geo_append(m, geo_quad(c + Vec3{0, -r, -r}, c + Vec3{0, r, -r}, c + Vec3{0, r, r}, c + Vec3{0, -r, r}));
      geo_append(m, geo_quad(c + Vec3{-r, -r, 0}, c + Vec3{r, -r, 0}, c + Vec3{r, r, 0}, c + Vec3{-r, r, 0}));
    }
    return m;
  };
  struct Bloom {
    const char* name;
    float r;
    int units, every;
  };
  const Bloom blooms[5] = {{"bloom core", 30, 3, 1}, {"bloom", 50, 2, 1}, {"bloom wide", 75, 1, 1},
                           {"bloom bar", 105, 2, 4}, {"bloom phrase", 140, 2, 16}};
  // Dimmer than the steady glows: where the layers meet it reads as a
  // bright core in an orange haze, not a white disc.
  int bloom_m = s.add_material({.name = "engine bloom",
                                .texture = "glow.tga",
                                .ambient = {0.7f, 0.4f, 0.18f},
                                .lit = false,
                                .depthtest = VTL_DEPTH_TEST_ONLY,
                                .blend = BLEND_ADD,
                                .wrap = VTL_WRAP_CLAMP,
                                .depthfunc = DEPTH_LEQUAL});
  for (const Bloom& bl : blooms) {
    ObjDef o{.name = bl.name, .mesh = bloom(bl.r), .material = bloom_m, .passno = 1, .cull = false};
    for (int k = 0; k < beats; k += bl.every) {
      const int b = beat(k);
      if (o.positions.empty()) o.positions.push_back(key(0, PARKED));
      o.positions.push_back(key(b, PARKED));
      for (int u = 0; u <= bl.units; ++u) o.positions.push_back(key(b + u, craft_at(float(b + u))));
      o.positions.push_back(key(b + bl.units, PARKED));
    }
    s.add_object(o);
  }
  const ParticleDef burner{.enabled = true,
                           .velocity = {0, -20, 0},
                           .spread = {3, 4, 3},
                           .color = {1.0f, 0.7f, 0.35f},
                           .look = PARTICLE_FADE_OUT | PARTICLE_GROW,
                           .power = 12,
                           .decay = 1,
                           .perframe = 10,
                           .texture = "fire.tga",
                           .size = 16};
  ObjDef burn_l = sb_emitter("afterburner left", PARKED, emit_m, burner), burn_r = burn_l;
  burn_r.name = "afterburner right";
  burn_l.positions.clear();
  for (int k = 0; k < beats; ++k) {
    int b = beat(k);
    bool bar = k % 4 == 0;
    Vec3 p = craft_at(float(b));
    switch_on(burn_l.positions, b, b + (bar ? 2 : 1), p + Vec3{-24, -36, -2});
    switch_on(burn_r.positions, b, b + (bar ? 2 : 1), p + Vec3{24, -36, -2});
  }
  s.add_object(burn_l);
  s.add_object(burn_r);
  s.near_ = 10;
  s.far_ = 20000;
  return s;
}

SceneDef scene_part3crashed() {
  SceneDef s;
  s.name = "part3crashed";
  // Dusk: far things fade into a cold blue haze; the fires give the warm light.
  const FogDef fog{.enabled = true, .start = 1500, .end = 9000, .r = 0.12f, .g = 0.13f, .b = 0.2f};
  MatDef hull = hull_material();
  hull.texture = "hullburnt.tga";
  int hull_m = s.add_material(hull);
  int ground_m = s.add_material({.name = "crash ground",
                                 .texture = "crashground.tga",
                                 .utile = 5,
                                 .vtile = 29,
                                 .ambient = {0.3f, 0.31f, 0.36f},
                                 .diffuse = {0.85f, 0.82f, 0.85f}});
  int rock_m = s.add_material(
      {.name = "debris", .texture = "rock.tga", .ambient = {0.2f, 0.19f, 0.2f}, .diffuse = {0.75f, 0.68f, 0.62f}});
  int emit_m = s.add_material(emitter_material());

  // The routine slides every object by (0, 18000 - 18 t, 0) at scene time t
  // and rolls all but object 1 by 95 - t / 10 degrees about its own y axis.
  // Everything here is placed in a world that stands still: each key takes
  // the slide off again (the slide is straight in t, so a path keyed this
  // way is exactly the path between its keys).
  auto slide = [](float t) { return Vec3{0, 18000 - 18 * t, 0}; };
  auto pin = [&](int t, Vec3 p) { return key(t, p - slide(float(t))); };

  // Two timeline entries run the section: 400..950 over four bars, 950..1000
  // over the next four. Beat k (0..32) of the section at:
  auto beat_t = [](int k) { return k <= 16 ? 400 + 34.375f * k : 950 + 3.125f * (k - 16); };
  // Keys are whole units: 1 to 7 ms off in the first four bars; in the slow
  // four a unit is 148 ms, and the bar lines between whole units are keyed
  // on the unit before (74 ms early).
  auto beat = [&](int k) { return static_cast<int>(std::floor(beat_t(k) + 0.49f)); };

  // The wreck hits the ground on the section's first bar line, bounces to
  // land again on each of the next three and skids to rest on the fifth
  // (bar 52), slowing all the way.
  const float hop[3] = {110, 50, 20};
  auto wreck_at = [&](float t) {
    float k = std::clamp((t - 400) / 550, 0.0f, 1.0f);
    Vec3 p{0, 5000 * (1 - k) * (1 - k), 40};
    for (int b = 0; b < 3; ++b) {
      float a = beat_t(4 * b), e = beat_t(4 * b + 4);
      if (t > a && t < e) {
        float q = (t - a) / (e - a);
        p.z += hop[b] * 4 * q * (1 - q);
      }
    }
    return p;
  };
  // Times along the slide: every 6 units and every beat.
  std::vector<int> slide_times;
  for (int t = 400; t < 950; t += 6) slide_times.push_back(t);
  for (int k = 0; k <= 16; ++k) slide_times.push_back(beat(k));
  slide_times.push_back(1000);
  std::sort(slide_times.begin(), slide_times.end());
  slide_times.erase(std::unique(slide_times.begin(), slide_times.end()), slide_times.end());
  auto follow = [&](Vec3 rel) {
    std::vector<VTL_KEYVECTOR> keys;
    for (int t : slide_times) keys.push_back(pin(t, wreck_at(float(t)) + rel));
    return keys;
  };

  // 0: the hull, nose first along the skid (towards -y).
  const Xform big{.scale = {2.6f, 2.6f, 2.6f}, .rot_deg = {0, 0, 180}};
  s.add_object(
      {.name = "wreck", .mesh = geo_transformed(craft_mesh(true), big), .material = hull_m, .positions = follow({}), .fog = fog});
  // 1: the ground, still under the skid (the routine never turns it).
  Mesh ground_mesh = geo_heightfield(5000, 26000, 40, 60, 1, [](float x, float y) {
    return 9 * std::sin(x * 0.004f) + 7 * std::sin(y * 0.0013f + 1);
  });
  s.add_object({.name = "ground",
                .mesh = ground_mesh,
                .material = ground_m,
                .positions = {pin(0, {0, 5000, -12}), pin(1000, {0, 5000, -12})},
                .fog = fog});

  // Pieces thrown off at the landings: each flies its own arc, tumbling (the
  // routine's roll turns it about its own axis), and lies where it falls.
  auto thrown = [&](ObjDef o, int launch, Vec3 from, Vec3 vel, float rest_z) {
    o.positions = {key(0, PARKED), key(launch, PARKED)};
    Vec3 p = from;
    for (int t = launch;; t += 3) {
      float dt = float(t - launch);
      p = from + vel * dt + Vec3{0, 0, -0.3f * dt * dt};
      if (p.z <= rest_z && dt > 0) {
        p.z = rest_z;
        o.positions.push_back(pin(t, p));
        break;
      }
      o.positions.push_back(pin(t, p));
    }
    o.positions.push_back(pin(1000, p));
    o.fog = fog;
    s.add_object(std::move(o));
    return p;
  };
  GeoRand g(77);
  const int landings[4] = {beat(0), beat(4), beat(8), beat(12)};
  const int pieces[4] = {9, 3, 3, 2};
  for (int l = 0; l < 4; ++l)
    for (int i = 0; i < pieces[l]; ++i) {
      float r = g.range(9, l == 0 ? 28.0f : 18.0f), side = g.uniform() < 0.5f ? -1.0f : 1.0f;
      Vec3 vel{side * g.range(3, 11), g.range(-12, 6), g.range(7, 15)};
      thrown({.name = "debris " + std::to_string(l) + "." + std::to_string(i), .mesh = rock(300 + 10 * l + i, r), .material = rock_m},
             landings[l], wreck_at(float(landings[l])) + Vec3{0, 0, 20}, vel, r * 0.6f);
    }
  std::vector<Vec2> wing = {{10, -40}, {70, -52}, {76, -36}, {14, 10}};
  Vec3 wing_at = thrown({.name = "broken wing", .mesh = geo_transformed(geo_extrude(wing, -2, 2), {.scale = big.scale}), .material = hull_m},
                        landings[0], wreck_at(float(landings[0])) + Vec3{-60, 0, 30}, {-9, -4, 9}, 8);
  Vec3 pod_at = thrown({.name = "engine pod",
                        .mesh = geo_transformed(geo_cylinder(8, -30, 50, 16), {.scale = big.scale, .rot_deg = {90, 0, 25}}),
                        .material = hull_m},
                       landings[1], wreck_at(float(landings[1])) + Vec3{60, 0, 30}, {8, -6, 8}, 22);

  // Fire and smoke: on the hull all along, on the pieces once they lie.
  const ParticleDef smoke{.enabled = true,
                          .velocity = {0.4f, 0.3f, 2.4f},
                          .spread = {2, 2, 1},
                          .color = {0.26f, 0.26f, 0.3f},
                          .look = PARTICLE_FADE_OUT | PARTICLE_GROW,
                          .power = 60,
                          .decay = 1,
                          .perframe = 2,
                          .texture = "smoke.tga",
                          .size = 90};
  const ParticleDef fire{.enabled = true,
                         .velocity = {0, 0.3f, 3.2f},
                         .spread = {3, 3, 2},
                         .color = {1, 0.5f, 0.15f},
                         .look = PARTICLE_FADE_OUT | PARTICLE_SHRINK,
                         .power = 28,
                         .decay = 1,
                         .perframe = 4,
                         .texture = "fire.tga",
                         .size = 48};
  auto emitter = [&](const char* name, std::vector<VTL_KEYVECTOR> keys, const ParticleDef& p) {
    ObjDef e = sb_emitter(name, {}, emit_m, p);
    e.positions = std::move(keys);
    s.add_object(std::move(e));
  };
  emitter("smoke hull", follow({0, 40, 110}), smoke);
  emitter("fire hull", follow({0, 90, 70}), fire);
  auto lying = [&](Vec3 at, int from) {
    return std::vector<VTL_KEYVECTOR>{key(0, PARKED), key(from, PARKED), pin(from, at), pin(1000, at)};
  };
  emitter("smoke pod", lying(pod_at + Vec3{0, 0, 40}, landings[1] + 30), smoke);
  emitter("fire wing", lying(wing_at + Vec3{0, 0, 16}, landings[0] + 25), fire);

  // Sparks where the belly scrapes the ground, while it slides.
  ParticleDef sparks{.enabled = true,
                     .velocity = {0, 4, 3},
                     .spread = {9, 6, 5},
                     .color = {1, 0.8f, 0.45f},
                     .look = PARTICLE_FADE_OUT,
                     .power = 14,
                     .decay = 1,
                     .perframe = 7,
                     .texture = "spark.tga",
                     .size = 12};
  {
    const Vec3 belly{0, -110, -25};
    std::vector<VTL_KEYVECTOR> k;
    for (int t : slide_times)
      if (t < 950) k.push_back(pin(t, wreck_at(float(t)) + belly));
    k.insert(k.end(), {pin(950, wreck_at(950) + belly), key(950, PARKED), key(1000, PARKED)});
    emitter("sparks", k, sparks);
  }
  // The blasts: a fireball on each landing (the biggest on the impact) and
  // on each bar line of the slow four, while the wreck burns.
  ParticleDef blast{.enabled = true,
                    .velocity = {0, 0, 1.5f},
                    .spread = {14, 14, 9},
                    .color = {1, 0.6f, 0.25f},
                    .look = PARTICLE_FADE_OUT | PARTICLE_GROW,
                    .power = 24,
                    .decay = 1,
                    .perframe = 30,
                    .texture = "fire.tga",
                    .size = 90};
  {
    std::vector<VTL_KEYVECTOR> k;
    for (int l = 0; l < 4; ++l)
      switch_on(k, landings[l], landings[l] + (l == 0 ? 6 : 3), wreck_at(float(landings[l])) + Vec3{0, 0, 20});
    for (auto& x : k)
      if (x.z > -1000) x = pin(x.time, {x.x, x.y, x.z});
    emitter("blast", k, blast);
  }
  {
    ParticleDef flare = blast;
    flare.perframe = 6;
    flare.spread = {8, 8, 6};
    flare.size = 70;
    std::vector<VTL_KEYVECTOR> k;
    for (int b = 16; b < 32; b += 4) switch_on(k, beat(b), beat(b) + 1, {0, 60, 90});
    for (auto& x : k)
      if (x.z > -1000) x = pin(x.time, {x.x, x.y, x.z});
    emitter("flare", k, flare);
  }

  s.lights[0] = {.name = "fire",
                 .enabled = true,
                 .ambient = {0.1f, 0.05f, 0.03f},
                 .diffuse = {1.3f, 0.62f, 0.25f},
                 .specular = {0.6f, 0.4f, 0.25f}};
  for (int t : slide_times) s.lights[0].positions.push_back(key(t, wreck_at(float(t)) + Vec3{20, 40, 240}));
  s.lights[1] = {.name = "sky",
                 .enabled = true,
                 .pos = {-600, -400, 900},
                 .ambient = {0.1f, 0.11f, 0.16f},
                 .diffuse = {0.35f, 0.4f, 0.6f}};
  s.lights[2] = {.name = "rim",
                 .enabled = true,
                 .pos = {300, 900, 300},
                 .diffuse = {0.3f, 0.35f, 0.55f},
                 .specular = {0.3f, 0.3f, 0.4f}};
  // The blast light: up over the wreck on the camera's side on each bar
  // line (a lower, weaker flare on the other beats of the slide) and down
  // below the ground within half a beat.
  LightDef blast_l{.name = "blast", .enabled = true, .diffuse = {1.5f, 0.85f, 0.4f}, .specular = {0.8f, 0.6f, 0.3f}};
  for (int k = 0; k < 32; ++k) {
    bool bar = k % 4 == 0;
    if (k >= 16 && !bar) continue;
    int b = beat(k);
    int fall = k < 16 ? 12 : 1, out = k < 16 ? 20 : 2;
    Vec3 w = wreck_at(float(b));
    blast_l.positions.insert(blast_l.positions.end(),
                             {key(b, w + Vec3{0, 0, -3000}), key(b, w + Vec3{200, -400, bar ? 500.0f : 90.0f}),
                              key(b + fall, w + Vec3{0, 0, -60}),
                              key(b + out, w + Vec3{0, 0, -3000})});
  }
  s.lights[3] = blast_l;

  // The camera: two bars running backwards ahead of the wreck as it comes
  // on, two beside it as it skids (the ground rushing past), then, still,
  // two bars close in front and two tipping down onto it from the other
  // side. Every landing and bar line jolts it.
  s.fov = 0.9f;
  auto along = [&](Vec3 a, Vec3 b, Vec3 look, int t0, int t1) {
    return [=, &wreck_at](float t) {
      float k = (t - t0) / float(t1 - t0);
      Vec3 w = wreck_at(t);
      w.z = 40;
      return View{w + lerp(a, b, k), w + look};
    };
  };
  auto still = [](Vec3 a, Vec3 b, Vec3 la, Vec3 lb, int t0, int t1) {
    return [=](float t) {
      float k = smooth((t - t0) / float(t1 - t0));
      return View{lerp(a, b, k), lerp(la, lb, k)};
    };
  };
  auto jolt = [&](int t, View& v) {
    for (int k = 0; k < 32; k += 4)
      if (beat(k) == t) {
        float a = k == 0 ? 45.0f : k == 16 ? 30.0f : k < 16 ? 20.0f : 10.0f;
        float sx = (k / 4) % 2 ? -1.0f : 1.0f;
        v.pos = v.pos + Vec3{sx * a, 0, -a};
        v.target = v.target + Vec3{-sx * a * 0.5f, 0, a * 0.8f};
        return true;
      }
    return false;
  };
  auto beats_between = [&](int k0, int k1) {
    std::vector<int> v;
    for (int k = k0; k <= k1; ++k) v.push_back(beat(k));
    return v;
  };
  add_shot(s, {0, 400}, still({260, 9000, 120}, {260, 9000, 120}, {0, 10800, 40}, {0, 10800, 40}, 0, 400), nullptr);
  add_shot(s, beats_between(0, 8), along({250, -1150, 70}, {360, -640, 110}, {0, 0, 30}, beat(0), beat(8)), jolt);
  add_shot(s, beats_between(8, 16), along({560, 160, 110}, {420, -280, 160}, {0, -60, 40}, beat(8), beat(16)), jolt);
  std::vector<int> slow1 = every(950, 975, 5), slow2 = every(975, 1000, 5);
  slow1.insert(slow1.begin() + 3, beat(20));
  slow2.insert(slow2.begin() + 3, beat(28));
  add_shot(s, slow1, still({330, -430, 120}, {130, -470, 150}, {0, -20, 50}, {0, -10, 50}, 950, 975), jolt);
  add_shot(s, slow2, still({-340, -300, 240}, {-200, -190, 420}, {0, 20, 30}, {0, 40, 20}, 975, 1000), jolt);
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
  // The routine runs this scene at 40 units a bar from 10 (bar 56): beat k
  // on 10 + 10 k. Eight bars low over the roofs along the street, eight
  // gliding across towards the tower, six circling it inside the city as
  // the lit radius grows over the whole of it; 1000 is the view the burst
  // holds: the burst (about 120 either side of a point above the spire)
  // whole and right of the typed list, the lit city under it, looking up a
  // little.
  s.fov = 1.0f;
  const Framing burst_view = sb_frame(at({0, 0, 700}), -30, -6, 265, 0.3f, s.fov);
  auto glide = [](Vec3 p0, Vec3 p1, Vec3 l0, Vec3 l1, int t0, int t1) {
    return [=](float t) {
      float k = (t - t0) / float(t1 - t0);
      return View{lerp(p0, p1, k), lerp(l0, l1, k)};
    };
  };
  // The routine lights the edges within a radius of the eye, so a camera
  // that dips towards what it looks at on the kick lights more of the city
  // for a moment and eases back over the beat: a dip on each beat, a push
  // into the streets on bar lines, deepest on the four-bar ones.
  auto dip = [](int t, View& v) {
    if (t < 10 || (t - 10) % 10 != 0) return false;
    int k = (t - 10) / 10;
    float f = k % 16 == 0 ? 0.22f : k % 4 == 0 ? 0.15f : 0.06f;
    v.pos = v.pos + (v.target - v.pos) * f;
    return true;
  };
  std::vector<int> first = every(10, 330, 10);
  first.insert(first.begin(), 0);
  add_shot(s, first, glide(at({80, -860, 230}), at({80, -200, 260}), at({80, 330, 70}), at({80, 660, 100}), 0, 330), dip);
  add_shot(s, every(330, 650, 10), glide(at({-660, -500, 360}), at({200, 400, 400}), at({0, 0, 200}), at({0, 330, 130}), 330, 650), dip);
  add_shot(s, every(650, 890, 10), glide(at({330, -330, 300}), at({-200, -400, 330}), at({0, 0, 300}), at({0, 0, 300}), 650, 890), dip);
  add_shot(s, {890, 1000}, glide(at({1300, -2100, 700}), burst_view.pos, at({0, 0, 500}), burst_view.target, 890, 1000), nullptr);

  // Over the burst, a shell on every beat: the burst routine runs its
  // particles at 950 units over the four bars (59.4 a beat) from
  // TL_BURST_LAYER_T0 on, and throws them from its first frame. Each shell
  // bursts for 5 units (a frame or two) somewhere around the burst; the
  // bar lines' shells are gold and bigger.
  int emit_m = s.add_material(emitter_material());
  ParticleDef shell{.enabled = true,
                    .velocity = {0, 0, 0.2f * kb},
                    .spread = {7 * kb, 7 * kb, 7 * kb},
                    .color = {0.45f, 0.75f, 1.0f},
                    .look = PARTICLE_FADE_OUT,
                    .power = 22,
                    .decay = 1,
                    .perframe = 30,
                    .texture = "spark.tga",
                    .size = 10 * kb};
  ParticleDef gold = shell;
  gold.color = {1.0f, 0.8f, 0.4f};
  gold.perframe = 55;
  gold.spread = {10 * kb, 10 * kb, 10 * kb};
  gold.size = 14 * kb;
  ObjDef beat_shells = sb_emitter("beat shells", PARKED, emit_m, shell), bar_shells = sb_emitter("bar shells", PARKED, emit_m, gold);
  beat_shells.positions.clear();
  bar_shells.positions.clear();
  GeoRand r(4343);
  for (int k = 0; k < 16; ++k) {
    int t = TL_BURST_LAYER_T0 + static_cast<int>(std::lround(k * TL_BURST_LAYER_SPAN / 16.0));
    Vec3 p = at({r.range(-420, 420), r.range(-420, 420), r.range(560, 860)});
    switch_on(k % 4 == 0 ? bar_shells.positions : beat_shells.positions, t, t + 5, p);
  }
  s.add_object(beat_shells);
  s.add_object(bar_shells);
  s.near_ = 1;
  s.far_ = 3000;
  return s;
}
