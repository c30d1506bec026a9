// Procedural meshes as plain data: positions, normals, texture coordinates
// and triangles. Every builder returns a Mesh in its own local space; the
// scene builders place, merge and scatter them. z is up, like the engine.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

struct Vec2 {
  float x = 0, y = 0;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 v3(float x, float y, float z) { return Vec3{x, y, z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) {
  float l = length(a);
  return l > 1e-20f ? a * (1.0f / l) : Vec3{0, 0, 1};
}

constexpr float GEO_PI = 3.14159265358979f;

struct Mesh {
  std::vector<Vec3> pos;
  std::vector<Vec3> nrm;
  std::vector<Vec2> uv;
  std::vector<std::array<int32_t, 3>> tri;

  int32_t add_vertex(Vec3 p, Vec3 n, Vec2 t) {
    pos.push_back(p);
    nrm.push_back(n);
    uv.push_back(t);
    return static_cast<int32_t>(pos.size() - 1);
  }
  void add_tri(int32_t a, int32_t b, int32_t c) { tri.push_back({a, b, c}); }
  // Two triangles a-b-c, a-c-d (counter-clockwise seen from the front).
  void add_quad(int32_t a, int32_t b, int32_t c, int32_t d) {
    add_tri(a, b, c);
    add_tri(a, c, d);
  }
  bool empty() const { return tri.empty(); }
};

// A rigid transform with a uniform or per-axis scale, applied as
// scale, then rotations about x, y, z (degrees), then translation.
struct Xform {
  Vec3 scale{1, 1, 1};
  Vec3 rot_deg{0, 0, 0};
  Vec3 move{0, 0, 0};
};

Vec3 geo_xform_point(const Xform& x, Vec3 p);
Vec3 geo_xform_normal(const Xform& x, Vec3 n);

// Appends b to a.
void geo_append(Mesh& a, const Mesh& b);
// Appends b transformed.
void geo_append(Mesh& a, const Mesh& b, const Xform& x);
Mesh geo_transformed(const Mesh& m, const Xform& x);
void geo_translate(Mesh& m, Vec3 d);
// The mesh moved by d.
Mesh geo_moved(Mesh m, Vec3 d);
// Flips triangle winding and normals (for shapes seen from inside).
void geo_flip(Mesh& m);
// Scales texture coordinates.
void geo_scale_uv(Mesh& m, float su, float sv);
// Recomputes smooth normals from the triangles (area weighted).
void geo_smooth_normals(Mesh& m);
// Axis-aligned bounds.
void geo_bounds(const Mesh& m, Vec3& lo, Vec3& hi);

// Box from lo to hi, 24 vertices, uv 0..1 per face (or world-scaled when
// uv_per_unit > 0, so textures keep their size on long boxes).
Mesh geo_box(Vec3 lo, Vec3 hi, float uv_per_unit = 0);
// Box whose faces are split into cells no larger than cell (dense vertices).
Mesh geo_box_grid(Vec3 lo, Vec3 hi, float cell, float uv_per_unit);
// Cylinder along z from z0 to z1, with caps.
Mesh geo_cylinder(float radius, float z0, float z1, int segments, bool caps = true);
// Cone along z (radius r0 at z0 to r1 at z1), with caps.
Mesh geo_cone(float r0, float r1, float z0, float z1, int segments, bool caps = true);
// Sphere centred at the origin, uv by longitude/latitude.
Mesh geo_sphere(float radius, int segments, int rings);
// Torus about the z axis: ring radius R, tube radius r.
Mesh geo_torus(float R, float r, int segments, int sides);
// Flat annulus in the xy plane (both faces), uv along (angle, radius).
Mesh geo_annulus(float r_in, float r_out, int segments, float z = 0);
// Flat rectangle in the xy plane facing +z, subdivided nx by ny.
Mesh geo_plane(float sx, float sy, int nx, int ny, float uv_tile = 1);
// A quad with four corners (counter-clockwise from the front), uv 0..1.
Mesh geo_quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
// Extrusion of a closed 2D outline (counter-clockwise, simple polygon) from
// z0 to z1, with caps triangulated by ear clipping.
Mesh geo_extrude(const std::vector<Vec2>& outline, float z0, float z1, bool caps = true);
// Height field over [-sx/2, sx/2] x [-sy/2, sy/2] with nx by ny cells.
template <typename F>
Mesh geo_heightfield(float sx, float sy, int nx, int ny, float uv_tile, F height) {
  Mesh m;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      float x = -sx / 2 + sx * i / nx, y = -sy / 2 + sy * j / ny;
      m.add_vertex({x, y, height(x, y)}, {0, 0, 1}, {uv_tile * i / nx, uv_tile * j / ny});
    }
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      int a = j * (nx + 1) + i;
      m.add_quad(a, a + 1, a + nx + 2, a + nx + 1);
    }
  geo_smooth_normals(m);
  return m;
}
// Sweeps a circle of radius r along a polyline (a tube, e.g. a cable).
Mesh geo_tube(const std::vector<Vec3>& path, float r, int sides);

// Triangulates a simple polygon (counter-clockwise); returns index triples.
std::vector<std::array<int32_t, 3>> geo_triangulate(const std::vector<Vec2>& poly);

// Outlines for extrusion.
std::vector<Vec2> geo_outline_circle(float r, int segments);
std::vector<Vec2> geo_outline_star(float r_out, float r_in, int points);

// Deterministic generator for layouts (xorshift), independent of the
// program's own never-seeded generator so content stays the same bytes.
struct GeoRand {
  uint64_t s;
  explicit GeoRand(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {
    if (s == 0) s = 1;
  }
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  float uniform() { return (next() & 0xFFFFFF) / float(0x1000000); }
  float range(float a, float b) { return a + (b - a) * uniform(); }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// Places count copies of m at points chosen by place(i, rand) -> Xform.
template <typename F>
Mesh geo_scatter(const Mesh& m, int count, uint64_t seed, F place) {
  Mesh out;
  GeoRand r(seed);
  for (int i = 0; i < count; ++i) geo_append(out, m, place(i, r));
  return out;
}
