// Ids 12 to 15: the party hall. Id 12 by day with one line of text; ids 13,
// 14 and 15 at night with a camera orbiting the hall and light 0 riding
// with it (credits, closing logo, information panels).
#include "parts/part_common.h"
#include "parts/font.h"
#include "parts/text.h"

namespace {
// The orbit writes camera key 0 and light 0; the scene is then drawn at
// time 0 so exactly these values hold.
void night_hall(const PartOrbit& orbit) {
  part_orbit_setup(areenanight_scene, orbit);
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
