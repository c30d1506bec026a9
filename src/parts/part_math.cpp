// The part routines' shared arithmetic.
#include "parts/part_math.h"

#include "platform/platform.h"

#include <cmath>

// A sync of 350 leaves 150, on; 300 leaves 100, off. A negative sync leaves no positive remainder,
// so off.
bool part_blink(float sync) { return sys_round_even(sync) % 200 > 100; }

float part_text_progress(float e, float d, float k0, int j) {
  return static_cast<float>(static_cast<double>(e) / d - (static_cast<double>(k0) + j - 1));
}

float part_elapsed(float sync, int32_t origin) {
  // Double holds an origin above 2^24 exactly, where a float could round it.
  return static_cast<float>(static_cast<double>(sync) - origin);
}

float part_distance(const PartVec& a, const PartVec& b) {
  double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
         dz = static_cast<double>(a.z) - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}
