// The opening parts' arithmetic (ids 1, 2, 5, 6 and 7; drawn in
// part_opening.cpp).
#pragma once

// --- id 1: the two spinning pieces of part1 / part1b.
enum Part1Scene { PART1_NONE = 0, PART1_MAIN = 1, PART1_CLOSE = 2 };
struct Part1Pose {
  Part1Scene scene;
  float z_rotation; // objects 0 and 1 (part1); 0 for part1b
  float x_rotation; // object 1 of part1b; 0 for part1
};
Part1Pose part1_pose(float e, float param1, float param2, float param3);
// part1b's field of view: a wobble around part1's with period 11000.
float part1_fov(float e, float param6, float base_fov);

// --- id 6: bobbing of kockak object i.
float part6_bob(float e, int i);

// --- id 7: the half-turn hand-over from part2a to part2b.
struct Part7Turn {
  float u;          // e / param1 clamped to 0..1000
  bool second_half; // u >= 500: part2b is drawn
  float w;          // 0..180 degrees within the half
  float z_rotation; // -w (part2a) or -180 - w (part2b)
};
Part7Turn part7_turn(float e, float param1);
