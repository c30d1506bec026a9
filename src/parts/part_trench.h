// The trench's arithmetic and its jitter tables (id 3; drawn in
// part_trench.cpp).
#pragma once
#include "parts/part_math.h"

// The segments' sideways (coarse) and floor-height (fine) jitter, 501
// entries each, drawn from the program's generator once at start
// (parts_fill_jitter in parts.h).
extern float jitter_coarse[501];
extern float jitter_fine[501];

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
