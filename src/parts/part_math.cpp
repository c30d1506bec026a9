// The part routines' arithmetic. Intermediates run in double and results
// are stored as float, as the routines hold their values in singles.
#include "parts/part_math.h"

#include "platform/platform.h"

#include <cmath>

namespace {
constexpr double PI = 3.14159265358979323846;

float clamp_u(double u) {
  if (u < 0) u = 0;
  if (u > 1000) u = 1000;
  return static_cast<float>(u);
}

PartVec vec(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}
} // namespace

bool part_blink(float sync) { return sys_round_even(sync) % 200 > 100; }

float part_text_progress(float e, float d, float k0, int j) {
  return static_cast<float>(static_cast<double>(e) / d - (static_cast<double>(k0) + j - 1));
}

float part_elapsed(float sync, int32_t origin) {
  return static_cast<float>(static_cast<double>(sync) - origin);
}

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
  t.u = clamp_u(static_cast<double>(e) / param1);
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

float part11_offset_y(float e, float param1) {
  double y = 18000 - static_cast<double>(e) / (static_cast<double>(param1) / 18);
  return static_cast<float>(y < 0 ? 0 : y);
}

float part11_rotation(float e, float param1) {
  return static_cast<float>(95 - static_cast<double>(e) / param1 / 10);
}

float part3_lift(float e) {
  double h = static_cast<double>(e) - 16000;
  return static_cast<float>(h < 0 ? 0 : h);
}

float part3_scroll(float e) { return static_cast<float>(-2000 - 3 * static_cast<double>(e)); }

TrenchSegment part3_segment(int i, float h, float s, const float* coarse, const float* fine) {
  TrenchSegment g;
  double y0 = 800.0 * i + 1000 + s;
  g.y0 = static_cast<float>(y0);
  g.y1 = static_cast<float>(static_cast<double>(g.y0) + 800);
  g.m = 0.5f + (i % 2) / 2.0f;
  double a0 = coarse[i], a1 = coarse[i + 1];
  double b0 = fine[i], b1 = fine[i + 1];
  double top = static_cast<double>(h) + 100;
  double z0 = h - 300.0 + b0, z1 = h - 300.0 + b1;
  double Y0 = g.y0, Y1 = g.y1;
  g.floor = {{vec(a0 - 600, Y0, z0), vec(a0 + 400, Y0, z0), vec(a1 + 400, Y1, z1), vec(a1 - 600, Y1, z1)}};
  g.left_wall = {{vec(a0 - 600, Y0, top), vec(a0 - 600, Y0, z0), vec(a1 - 600, Y1, z1), vec(a1 - 600, Y1, top)}};
  g.right_wall = {{vec(a0 + 400, Y0, top), vec(a0 + 400, Y0, z0), vec(a1 + 400, Y1, z1), vec(a1 + 400, Y1, top)}};
  g.left_ground = {{vec(a0 - 600, Y0, top), vec(-18500, Y0, top), vec(-18500, Y1, top), vec(a1 - 600, Y1, top)}};
  g.right_ground = {{vec(a0 + 400, Y0, top), vec(18300, Y0, top), vec(18300, Y1, top), vec(a1 + 400, Y1, top)}};
  return g;
}

bool part3_floor_at_eye(float h, float s, const PartVec& eye, const float* fine) {
  // The segment under the eye and the floor height there, between its ends.
  double k = (eye.y - 1000.0 - s) / 800.0;
  if (!(k >= 0 && k < TRENCH_SEGMENTS)) return false;
  int i = static_cast<int>(k);
  double f = k - i;
  double z = h - 300.0 + fine[i] * (1 - f) + fine[i + 1] * f;
  return std::fabs(z - eye.z) < TRENCH_EYE_MARGIN;
}

float part8_u(float e, float param1) { return clamp_u(static_cast<double>(e) / param1); }

float part8_radius(float u) {
  if (u < 800) return 100;
  return static_cast<float>(std::sin((u - 800.0) * PI / 400) * 1100 + 100);
}

float part8_fade(float d, float radius) {
  float g = static_cast<float>(1 - static_cast<double>(d) / radius);
  return g < 0 ? 0 : g;
}

float part_distance(const PartVec& a, const PartVec& b) {
  double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
         dz = static_cast<double>(a.z) - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float part9_q(float e) {
  float q = static_cast<float>(static_cast<double>(e) / 16);
  return q > 90 ? 90 : q;
}

bool part9_burst(float e) { return part9_q(e) == 90; }

PartVec part10_sphere(int a, int b) {
  double r = 500 * std::sin(2 * PI * b / 18);
  return vec(r * std::cos(2 * PI * a / 18), r * std::sin(2 * PI * a / 18) - 200, 500 * std::cos(2 * PI * b / 18) - 100);
}

int part10_poster(int q, int r, float e) {
  int64_t n = sys_round_even(static_cast<double>(e) / 3000);
  int64_t k = (3 * q + r + 2 + n) % 18;
  return static_cast<int>(k < 0 ? k + 18 : k);
}

void part10_cube_table(TCube cubes[5][5][5]) {
  struct Entry {
    int x, y, z;
    float dx, dy, dz;
  };
  // One cube every 1200 units, in this order.
  static const Entry flights[34] = {
      {0, 2, 1, 0, 1, 0},    {-2, 0, -1, -1, 0, 0}, {-2, 2, 2, -1, 0, 0},  {2, 2, -2, 1, 0, 0},
      {0, 2, -1, 0, 1, 0},   {-2, 2, 1, -1, 0, 0},  {2, 0, -2, 1, 0, 0},   {-2, 2, -1, -1, 0, 0},
      {0, -2, -1, 0, -1, 0}, {2, 2, 0, 1, 0, 0},    {-2, -2, -1, -1, 0, 0}, {-1, -2, -1, 0, -1, 0},
      {-2, -2, -2, -1, 0, 0}, {-2, -2, 1, -1, 0, 0}, {-2, -2, 2, -1, 0, 0}, {2, -2, -1, 1, 0, 0},
      {2, -2, 0, 1, 0, 0},   {-2, 2, 0, -1, 0, 0},  {-2, 0, -2, -1, 0, 0}, {-2, 2, -2, -1, 0, 0},
      {-2, -2, 0, -1, 0, 0}, {-1, 2, -1, 0, 1, 0},  {2, 2, 1, 1, 0, 0},    {2, -2, 1, 1, 0, 0},
      {2, 0, -1, 1, 0, 0},   {2, 0, 1, 1, 0, 0},    {2, -2, -2, 1, 0, 0},  {2, 2, 2, 1, 0, 0},
      {1, 2, 1, 0, 1, 0},    {-2, 0, 1, -1, 0, 0},  {0, -2, 1, 0, -1, 0},  {2, -2, 2, 1, 0, 0},
      {1, -2, 1, 0, -1, 0},  {2, 2, -1, 1, 0, 0},
  };
  for (int x = 0; x < 5; x++)
    for (int y = 0; y < 5; y++)
      for (int z = 0; z < 5; z++) cubes[x][y][z] = {0, 0, 0, 0};
  for (int k = 0; k < 34; k++) {
    const Entry& f = flights[k];
    cubes[f.x + 2][f.y + 2][f.z + 2] = {f.dx, f.dy, f.dz, 1200.0f * k};
  }
}

PartCube part10_cube(const TCube& c, int xi, int yi, int zi, float e) {
  PartCube p;
  p.corner = {20.0f * xi, 20.0f * yi - 200, 20.0f * zi + 150};
  p.alpha = 0.9f;
  p.size = 19;
  if (c.start < e) {
    double f = static_cast<double>(e) - c.start;
    p.corner.x = static_cast<float>(p.corner.x + f * c.dx / 30);
    p.corner.y = static_cast<float>(p.corner.y + f * c.dy / 30);
    p.corner.z = static_cast<float>(p.corner.z + f * c.dz / 30);
    if (c.dx + c.dy + c.dz != 0) {
      p.alpha = static_cast<float>(0.9 - f / 10000);
      p.size = static_cast<float>(19 + 20 * f / 10000);
    }
  }
  return p;
}

PartOrbit part_orbit(float radius, float angle) {
  PartOrbit o;
  o.radius = radius;
  o.angle = angle;
  double x = radius * std::sin(static_cast<double>(angle)) - 69;
  double y = radius * std::cos(static_cast<double>(angle)) + 36;
  o.eye = vec(x, y, 200);
  o.target = {-69, 36, 40};
  o.light = vec(x, y, 100);
  return o;
}

PartOrbit part13_orbit(float e, float param1, float sync) {
  float radius = static_cast<float>(200 * (static_cast<double>(e) / param1 / 1000) + 200);
  return part_orbit(radius, static_cast<float>(static_cast<double>(sync) / 10000));
}

PartOrbit part14_orbit(float e, float param1, float param2) {
  return part_orbit(500, static_cast<float>((param2 + 0.09 * e / param1 + 121) * PI / 180));
}

float part14_endpart_time(float e, float param1, float param4, float param5) {
  if (param5 == 0) return param4;
  return static_cast<float>(static_cast<double>(e) / param1 / 20 + param4);
}

int part12_line(float param3) {
  for (int k = 1; k <= 6; k++)
    if (param3 == k) return k - 1;
  return -1;
}
