// The arithmetic every part routine shares, free of GL and of the scene
// records so that each value a routine derives from the sync time can be
// checked on its own. A part's own arithmetic lives with its drawing, in its
// home (part_<name>.h/.cpp). Intermediates run in double and results are
// stored as float, as the routines hold their values in singles.
#pragma once
#include <cstdint>

struct PartVec {
  float x, y, z;
};

inline PartVec part_vec(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// A routine's progress e / param1 held to 0..1000.
inline float part_clamp_u(double u) {
  if (u < 0) u = 0;
  if (u > 1000) u = 1000;
  return static_cast<float>(u);
}

constexpr double PART_PI = 3.14159265358979323846;

// Cursor blink: on while Round(sync) mod 200 is above 100.
bool part_blink(float sync);

// Typing progress of line j (from 1) of a block with line duration d and
// first-line offset k0: below 0 nothing, 0..1 being typed, above 1 complete.
float part_text_progress(float e, float d, float k0, int j);

// Elapsed time of a routine: sync time minus the entry's origin.
float part_elapsed(float sync, int32_t origin);

float part_distance(const PartVec& a, const PartVec& b);
