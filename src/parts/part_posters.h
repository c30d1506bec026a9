// The poster sphere's and cube block's arithmetic (id 10; drawn in
// part_posters.cpp).
#pragma once
#include "parts/part_math.h"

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
