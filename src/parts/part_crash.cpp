// Id 11: the crash. The whole part3crashed world slides in along y while
// its pieces turn about the world y axis; the offset is the renderer's
// world offset, set back before returning.
#include "parts/part_common.h"
#include "parts/part_crash.h"

// The arithmetic of part_crash.h.
float part11_offset_y(float e, float param1) {
  double y = 18000 - static_cast<double>(e) / (static_cast<double>(param1) / 18);
  return static_cast<float>(y < 0 ? 0 : y);
}

float part11_rotation(float e, float param1) {
  return static_cast<float>(95 - static_cast<double>(e) / param1 / 10);
}

void part_routine_11(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float t = part_time(e, p1);
  vtl_offset.y = part11_offset_y(e, p1);
  float turn = part11_rotation(e, p1);
  // Object 1 stays as it is.
  for (int32_t i = 0; VTL_OBJECT* o = part_object(part3crashed_scene, i); i++) {
    if (i == 1) continue;
    o->pivot = {0, 0, 0};
    o->rotation.y = turn;
  }
  ife_draw(part3space2_layers, t);
  vtl_render(part3crashed_scene, t);
  part_particle_setup();
  vtl_particles(part3crashed_scene, t);
  ife_draw(flash_layers, t);
  ife_draw(flashout_layers, t);
  part_frame_overlay();
  vtl_offset.y = 0;
}
