// Ids 12 to 15: the party hall. Id 12 by day with one line of text; ids 13,
// 14 and 15 at night with a camera orbiting the hall and light 0 riding
// with it (credits, closing logo, information panels).
#include "parts/part_common.h"
#include "parts/part_hall.h"
#include "parts/font.h"
#include "parts/text.h"

#include <cmath>

// Id 12, over the hall by day: one line per entry, chosen by param3 = 1..6.
// The timeline shows the first three, two bars each, so they say it all;
// the last three are shorter lines for a day of one bar a line.
const char* const text_hall_day[6] = {
    "the ferry hall, a short walk from the pier",
    "two hundred seats, a big screen, a beach, a barbecue",
    "daylight until midnight, and then the sun goes down...",
    "a sandy beach right behind the building",
    "barbecue on the terrace saturday night",
    "and then the sun goes down...",
};

// Id 13: role labels at y -0.42, -0.49, -0.56, -0.70 ...
const char* const text_credit_roles[4] = {
    "code",
    "music",
    "graphics",
    "organized by",
};

// ... and names at -0.42, -0.49, -0.56, -0.63, -0.70 (graphics has two).
const char* const text_credit_names[5] = {
    "nimbra",
    "ossik",
    "tealwyn",
    "quarn",
    "the solstara crew",
};

// The arithmetic of part_hall.h.
int part12_line(float param3) {
  for (int k = 1; k <= 6; k++)
    if (param3 == k) return k - 1;
  return -1;
}

PartOrbit part_orbit(float radius, float angle) {
  PartOrbit o;
  o.radius = radius;
  o.angle = angle;
  double x = radius * std::sin(static_cast<double>(angle)) - 69;
  double y = radius * std::cos(static_cast<double>(angle)) + 36;
  o.eye = part_vec(x, y, 200);
  o.target = {-69, 36, 40};
  o.light = part_vec(x, y, 100);
  return o;
}

PartOrbit part13_orbit(float e, float param1, float sync) {
  float radius = static_cast<float>(200 * (static_cast<double>(e) / param1 / 1000) + 200);
  return part_orbit(radius, static_cast<float>(static_cast<double>(sync) / 10000));
}

PartOrbit part14_orbit(float e, float param1, float param2) {
  return part_orbit(500, static_cast<float>((param2 + 0.09 * e / param1 + 121) * PART_PI / 180));
}

float part14_endpart_time(float e, float param1, float param4, float param5) {
  if (param5 == 0) return param4;
  return static_cast<float>(static_cast<double>(e) / param1 / 20 + param4);
}

namespace {
// Writes the orbit camera of ids 13-15 into areenanight: camera key 0,
// target key 0 and light 0's fixed position.
void orbit_setup(VTL_SCENE& scene, const PartOrbit& o) {
  if (scene.camerapositions && scene.camerapositioncount > 0) {
    scene.camerapositions[0].x = o.eye.x;
    scene.camerapositions[0].y = o.eye.y;
    scene.camerapositions[0].z = o.eye.z;
  }
  if (scene.cameratargets && scene.cameratargetcount > 0) {
    scene.cameratargets[0].x = o.target.x;
    scene.cameratargets[0].y = o.target.y;
    scene.cameratargets[0].z = o.target.z;
  }
  scene.lights[0].pos = {o.light.x, o.light.y, o.light.z};
  scene.lights[0].positioncount = 0;
}

// The orbit writes camera key 0 and light 0; the scene is then drawn at
// time 0 so exactly these values hold.
void night_hall(const PartOrbit& orbit) {
  orbit_setup(areenanight_scene, orbit);
  vtl_render(areenanight_scene, 0);
  part_particle_setup();
  vtl_particles(areenanight_scene, 0);
}

const float role_y[4] = {-0.42f, -0.49f, -0.56f, -0.70f};
const float name_y[5] = {-0.42f, -0.49f, -0.56f, -0.63f, -0.70f};
} // namespace

void part_routine_12(const PartFrame& frame, int32_t origin, float p1, float p2, float p3, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  ife_draw(day_layers, part_time(e, p1));
  vtl_render(areena_scene, static_cast<float>(static_cast<double>(e) / p1 + p2));
  part_frame_overlay();
  int line = part12_line(p3);
  if (line >= 0) font_write(text_hall_day[line], part_blink(frame.sync_time), 1.0f, part_time(e, 3500), 0.8f, -0.98f);
  ife_draw(flash_layers, part_time(e, 10));
  part_frame_overlay();
}

// Credits: all lines of a group typed at once.
void part_routine_13(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float t = part_time(e, p1);
  ife_draw(night_layers, t);
  night_hall(part13_orbit(e, p1, frame.sync_time));
  part_frame_overlay();
  ife_draw(creds_layers, t);
  ife_draw(flash_layers, part_time(e, 10));
  bool blink = part_blink(frame.sync_time);
  for (int j = 0; j < 4; j++) font_write(text_credit_roles[j], blink, 0.6f, part_time(e, 28000), role_y[j], -0.98f);
  for (int j = 0; j < 5; j++) font_write(text_credit_names[j], blink, 1.0f, part_time(e, 30000), name_y[j], -0.68f);
  part_frame_overlay();
}

// The closing logo.
void part_routine_14(const PartFrame& frame, int32_t origin, float p1, float p2, float, float p4, float p5, float) {
  float e = part_elapsed(frame.sync_time, origin);
  ife_draw(night_layers, 0);
  night_hall(part14_orbit(e, p1, p2));
  ife_draw(endpart_layers, part14_endpart_time(e, p1, p4, p5));
  part_frame_overlay();
  part_frame_overlay();
}

// Information panels.
void part_routine_15(const PartFrame& frame, int32_t origin, float p1, float p2, float p3, float p4, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float t = part_time(e, p1);
  ife_draw(night_layers, 0);
  night_hall(part14_orbit(e, p1, p2));
  part_frame_overlay();
  if (p3 == 1) ife_draw(a01_layers, t);
  if (p3 == 3) ife_draw(a03_layers, t);
  ife_draw(endpart_layers, static_cast<float>(static_cast<double>(e) / p1 / 10 + p4));
  part_frame_overlay();
}
