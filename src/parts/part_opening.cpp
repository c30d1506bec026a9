// The opening parts: the spinning pieces of part1 (ids 1 and 2) and the spin
// from part2a to part2b with the bobbing cubes (ids 5, 6 and 7).
#include "parts/part_common.h"
#include "parts/part_opening.h"

#include <cmath>

// The arithmetic of part_opening.h.
Part1Pose part1_pose(float e, float param1, float param2, float param3) {
  float r = static_cast<float>(param2 - static_cast<double>(e) / param1);
  if (param3 == 0) return {PART1_MAIN, r, 0};
  if (param3 == 2) return {PART1_MAIN, -r, 0};
  if (param3 == 1) return {PART1_CLOSE, 0, r};
  if (param3 == 4) return {PART1_CLOSE, 0, -r};
  return {PART1_NONE, 0, 0};
}

float part1_fov(float e, float param6, float base_fov) {
  return static_cast<float>(std::sin(e / 1750.704374) * 1.5 * param6 + base_fov);
}

float part6_bob(float e, int i) { return static_cast<float>(std::sin(static_cast<double>(e) * i / 14000) * 40); }

Part7Turn part7_turn(float e, float param1) {
  Part7Turn t;
  t.u = part_clamp_u(static_cast<double>(e) / param1);
  t.second_half = !(t.u < 500);
  if (!t.second_half) {
    t.w = static_cast<float>(t.u / 2.7777777);
    t.z_rotation = -t.w;
  } else {
    t.w = static_cast<float>((t.u - 500.0) / 2.7777777);
    t.z_rotation = static_cast<float>(-180.0 - t.w);
  }
  return t;
}

namespace {
void set_z_rotation_all(VTL_SCENE& scene, float z) {
  for (int32_t i = 0; VTL_OBJECT* o = part_object(scene, i); i++) o->rotation.z = z;
}

// Id 7's write for one of its two scenes: every object turned about the
// world z axis.
void turn_all(VTL_SCENE& scene, float z) {
  for (int32_t i = 0; VTL_OBJECT* o = part_object(scene, i); i++) {
    o->pivot = {0, 0, 0};
    o->rotation.z = z;
  }
}
} // namespace

// Id 1: white ground, one of the two part1 scenes spinning, optional streaks.
void part_routine_1(const PartFrame& frame, int32_t origin, float p1, float p2, float p3, float p4, float p5,
                    float p6) {
  float e = part_elapsed(frame.sync_time, origin);
  ife_draw(white_layers, 0);
  Part1Pose pose = part1_pose(e, p1, p2, p3);
  if (pose.scene == PART1_MAIN) {
    for (int32_t i = 0; i < 2; i++)
      if (VTL_OBJECT* o = part_object(part1_scene, i)) {
        o->rotation.z = pose.z_rotation;
        o->rotation.x = 0;
      }
    vtl_render(part1_scene, 0);
  } else if (pose.scene == PART1_CLOSE) {
    part1b_scene.camerafov = part1_fov(e, p6, part1_scene.camerafov);
    if (VTL_OBJECT* o = part_object(part1b_scene, 1)) o->rotation.x = pose.x_rotation;
    for (int32_t i = 0; i < 2; i++)
      if (VTL_OBJECT* o = part_object(part1b_scene, i)) o->rotation.z = 0;
    vtl_render(part1b_scene, 0);
  }
  if (p4 == 1) ife_draw(viz_blur_layers, part_time(e, p5));
  if (p4 == 2) ife_draw(fug_blur_layers, part_time(e, p5));
  part_frame_overlay();
}

// Id 2: part1 still, its camera moving.
void part_routine_2(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float u = part_time(e, p1);
  for (int32_t i = 0; i < 2; i++)
    if (VTL_OBJECT* o = part_object(part1_scene, i)) {
      o->rotation.z = 0;
      o->rotation.x = 0;
    }
  vtl_render(part1_scene, u);
  ife_draw(part1_layers, u);
  part_frame_overlay();
}

// Id 5: the twirl over part2a.
void part_routine_5(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float u = part_time(e, p1);
  // Id 7 comes later and turns part2a; played again after a seek back, this
  // part shows part2a unturned, as on the way forward.
  set_z_rotation_all(part2a_scene, 0);
  ife_draw(twirl_layers, u);
  vtl_render(part2a_scene, u);
  ife_draw(part2a_layers, u);
  part_frame_overlay();
}

// Id 6: the bobbing cubes of kockak in part2b's world.
void part_routine_6(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float u = part_time(e, p1);
  // Part2b as id 7 leaves it at its end (a full turn), also when a seek
  // skipped id 7 or left it half way.
  turn_all(part2b_scene, part7_turn(1000, 1).z_rotation);
  ife_draw(grid_layers, u);
  for (int32_t i = 0; VTL_OBJECT* o = part_object(kockak_scene, i); i++)
    if (i != 24) o->offset.z = part6_bob(e, i);
  vtl_render(kockak_scene, u);
  vtl_render(part2b_scene, u);
  ife_draw(part2b_layers, u);
  part_frame_overlay();
}

// Id 7: part2a turns by half a turn about z, then part2b takes over and
// turns the second half.
void part_routine_7(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  Part7Turn turn = part7_turn(e, p1);
  if (!turn.second_half) {
    turn_all(part2a_scene, turn.z_rotation);
    ife_draw(twirl_layers, 1000);
    vtl_render(part2a_scene, 1000);
  } else {
    turn_all(part2b_scene, turn.z_rotation);
    ife_draw(grid_layers, 0);
    vtl_render(part2b_scene, 0);
  }
  ife_draw(part2blur_layers, part_time(e, p1));
  ife_draw(part2a_layers, 1000);
  part_frame_overlay();
}
