// The party hall's arithmetic (ids 12 to 15; drawn in part_hall.cpp).
#pragma once
#include "parts/part_math.h"

// --- id 12: which of the six day lines (0..5), or -1 for none.
int part12_line(float param3);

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
