// The arithmetic of the part routines, kept free of GL and of the scene
// records so that every value a routine derives from the sync time can be
// checked on its own. The drawing routines in part_*.cpp call these.
#pragma once
#include <cstdint>

struct PartVec {
  float x, y, z;
};

// Cursor blink: on while Round(sync) mod 200 is above 100.
bool part_blink(float sync);

// Typing progress of line j (from 1) of a block with line duration d and
// first-line offset k0: below 0 nothing, 0..1 being typed, above 1 complete.
float part_text_progress(float e, float d, float k0, int j);

// Elapsed time of a routine: sync time minus the entry's origin.
float part_elapsed(float sync, int32_t origin);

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

// --- id 11: the crash sliding in.
float part11_offset_y(float e, float param1);
float part11_rotation(float e, float param1);

// --- id 3: the trench.
float part3_lift(float e);   // h
float part3_scroll(float e); // s
struct TrenchQuad {
  PartVec v[4]; // in the order of the texture coordinates (0,0) (1,0) (1,1) (0,1)
};
struct TrenchSegment {
  float y0, y1;
  float m; // material brightness: 0.5 for even segments, 1 for odd
  TrenchQuad floor, left_wall, right_wall; // bottom texture
  TrenchQuad left_ground, right_ground;    // upper texture, s from 0 to 20
};
constexpr int TRENCH_SEGMENTS = 500;
// Segment i (0..499) at lift h and scroll s; reads coarse/fine[i] and [i+1].
TrenchSegment part3_segment(int i, float h, float s, const float* coarse, const float* fine);
// True while the rising trench floor, under the eye's y, is within
// TRENCH_EYE_MARGIN of the eye: the frames in which the camera passes
// through the floor, which the routine leaves without the trench (the floor
// would fill the picture, magnified, and hide the craft).
constexpr float TRENCH_EYE_MARGIN = 80;
bool part3_floor_at_eye(float h, float s, const PartVec& eye, const float* fine);

// --- id 8: wireframe glow.
float part8_u(float e, float param1); // clamped to 0..1000
float part8_radius(float u);
// Brightness of a vertex d away from the eye: 1 at the eye, 0 from R on.
float part8_fade(float d, float radius);
float part_distance(const PartVec& a, const PartVec& b);

// --- id 9: the solid scene and burst.
float part9_q(float e);
bool part9_burst(float e); // q has reached 90: the emitter runs and is drawn

// --- id 10: poster sphere and cube block.
PartVec part10_sphere(int a, int b);
int part10_poster(int q, int r, float e);
struct TCube {
  float dx, dy, dz;
  float start;
};
// The flight table, indexed [x + 2][y + 2][z + 2]: all zero but 34 entries.
void part10_cube_table(TCube cubes[5][5][5]);
struct PartCube {
  PartVec corner;
  float size;
  float alpha;
};
PartCube part10_cube(const TCube& c, int xi, int yi, int zi, float e);

// --- ids 13-15: orbit camera over areenanight.
struct PartOrbit {
  float radius;
  float angle; // radians
  PartVec eye, target, light;
};
PartOrbit part_orbit(float radius, float angle);
PartOrbit part13_orbit(float e, float param1, float sync);
PartOrbit part14_orbit(float e, float param1, float param2);
// Layer time of endpart in id 14.
float part14_endpart_time(float e, float param1, float param4, float param5);

// --- id 12: which of the six day lines (0..5), or -1 for none.
int part12_line(float param3);
