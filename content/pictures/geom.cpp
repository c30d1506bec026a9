/*
 * Builds triangle meshes from simple shapes and edits them: moving, scaling, joining, flipping and
 * smoothing. Positions, normals and texture coordinates are parallel arrays, and triangles index
 * into them, so code that joins meshes must shift the indices and code that mirrors or flips must
 * also swap the winding. The shape builders hand over corners counter-clockwise as seen from the
 * side the normal points to. Flat outlines follow the same rule: the circle and star makers
 * produce them counter-clockwise, and triangulation and extrusion rely on it.
 */
#include "geom.h"

#include <algorithm>

namespace {

// Turns p about the fixed axes, x first, then y, then z, counter-clockwise for positive degrees.
// The order matters: (0, 1, 0) turned by (90, 0, 90) goes to (0, 0, 1) and stays there, while z
// first would end at (-1, 0, 0). A zero angle is skipped, which also keeps the coordinates exact.
Vec3 rotate_xyz(Vec3 p, Vec3 deg) {
  const float k = GEO_PI / 180.0f;
  if (deg.x != 0) {
    float c = std::cos(deg.x * k), s = std::sin(deg.x * k);
    p = {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
  }
  if (deg.y != 0) {
    float c = std::cos(deg.y * k), s = std::sin(deg.y * k);
    p = {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
  }
  if (deg.z != 0) {
    float c = std::cos(deg.z * k), s = std::sin(deg.z * k);
    p = {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
  }
  return p;
}

} // namespace

// Scale, then rotation, then move: the scale acts along the mesh's own axes, and the move is not
// turned or scaled.
Vec3 geo_xform_point(const Xform& x, Vec3 p) {
  p = {p.x * x.scale.x, p.y * x.scale.y, p.z * x.scale.z};
  return rotate_xyz(p, x.rot_deg) + x.move;
}

// The move is left out because a direction has no position. The scale components are divisors
// here, so none may be zero, even for a mesh meant to be flattened.
Vec3 geo_xform_normal(const Xform& x, Vec3 n) {
  // Normals take the inverse scale so they stay perpendicular.
  n = {n.x / x.scale.x, n.y / x.scale.y, n.z / x.scale.z};
  return normalize(rotate_xyz(n, x.rot_deg));
}

// b must be a different mesh from a, since a vector may not insert its own range into itself. The
// old vertex count has to be read before the inserts: if a holds 24 vertices, b's triangle (0, 1,
// 2) becomes (24, 25, 26).
void geo_append(Mesh& a, const Mesh& b) {
  int32_t base = static_cast<int32_t>(a.pos.size());
  a.pos.insert(a.pos.end(), b.pos.begin(), b.pos.end());
  a.nrm.insert(a.nrm.end(), b.nrm.begin(), b.nrm.end());
  a.uv.insert(a.uv.end(), b.uv.begin(), b.uv.end());
  for (auto t : b.tri) a.tri.push_back({t[0] + base, t[1] + base, t[2] + base});
}

// Works on a copy, so m can be reused for many placements. A scale with one or three negative
// components mirrors the shape and needs the swap; two negative ones amount to a half turn and do
// not.
Mesh geo_transformed(const Mesh& m, const Xform& x) {
  Mesh o = m;
  for (auto& p : o.pos) p = geo_xform_point(x, p);
  for (auto& n : o.nrm) n = geo_xform_normal(x, n);
  // A mirroring scale turns the winding inside out.
  if (x.scale.x * x.scale.y * x.scale.z < 0)
    for (auto& t : o.tri) std::swap(t[1], t[2]);
  return o;
}

void geo_append(Mesh& a, const Mesh& b, const Xform& x) { geo_append(a, geo_transformed(b, x)); }

void geo_translate(Mesh& m, Vec3 d) {
  for (auto& p : m.pos) p = p + d;
}

Mesh geo_moved(Mesh m, Vec3 d) {
  geo_translate(m, d);
  return m;
}

// Normals and winding change together, so that the lit side and the front side of each triangle
// stay the same one.
void geo_flip(Mesh& m) {
  for (auto& n : m.nrm) n = -n;
  for (auto& t : m.tri) std::swap(t[1], t[2]);
}

void geo_scale_uv(Mesh& m, float su, float sv) {
  for (auto& t : m.uv) t = {t.x * su, t.y * sv};
}

// Replaces the normals with averages over the triangles that share a vertex index. The cross
// product is left at full length, twice the triangle's area, so large triangles weigh more.
// Vertices at the same place but with separate indices, as along a texture seam, are not joined
// and keep separate normals.
void geo_smooth_normals(Mesh& m) {
  std::vector<Vec3> acc(m.pos.size(), Vec3{0, 0, 0});
  for (auto t : m.tri) {
    Vec3 n = cross(m.pos[t[1]] - m.pos[t[0]], m.pos[t[2]] - m.pos[t[0]]);
    for (int k = 0; k < 3; ++k) acc[t[k]] = acc[t[k]] + n;
  }
  m.nrm.resize(m.pos.size());
  for (size_t i = 0; i < acc.size(); ++i) m.nrm[i] = normalize(acc[i]);
}

// An empty mesh leaves the start values, with lo above hi, so a caller can tell it by lo.x > hi.x.
void geo_bounds(const Mesh& m, Vec3& lo, Vec3& hi) {
  lo = {1e30f, 1e30f, 1e30f};
  hi = {-1e30f, -1e30f, -1e30f};
  for (auto p : m.pos) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
}

namespace {

// One face of a box: origin o, edge vectors u and v, normal n, split into
// nu by nv cells; uv either 0..1 or scaled by world length.
void box_face(Mesh& m, Vec3 o, Vec3 u, Vec3 v, Vec3 n, int nu, int nv, float uv_per_unit) {
  int base = static_cast<int>(m.pos.size());
  float lu = length(u), lv = length(v);
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      float fu = float(i) / nu, fv = float(j) / nv;
      // t = 0 is the top row of an image: v runs upwards, so t runs down.
      Vec2 t = uv_per_unit > 0 ? Vec2{fu * lu * uv_per_unit, -fv * lv * uv_per_unit} : Vec2{fu, 1 - fv};
      m.add_vertex(o + u * fu + v * fv, n, t);
    }
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      // A row holds nu + 1 vertices, so a + nu + 1 lies directly above a. With nu = 2, the first
      // cell uses base, base + 1, base + 4 and base + 3.
      int a = base + j * (nu + 1) + i;
      m.add_quad(a, a + 1, a + nu + 2, a + nu + 1);
    }
}

// Rounds up so that no cell is longer than asked, beyond the small tolerance. The 1e-4 absorbs
// float error: a ratio of 2.00005 gives 2 cells instead of 3, while 70 units at 32 per cell give
// 3. A cell size of 0 or less means one cell.
int cells(float len, float cell) { return cell > 0 ? std::max(1, int(std::ceil(len / cell - 1e-4f))) : 1; }

} // namespace

// The faces share no vertices, since every corner needs three different normals. The bottom takes
// ny before nx because its u edge runs along y.
Mesh geo_box_grid(Vec3 lo, Vec3 hi, float cell, float uv_per_unit) {
  Mesh m;
  Vec3 d = hi - lo;
  int nx = cells(d.x, cell), ny = cells(d.y, cell), nz = cells(d.z, cell);
  // Each face: u x v points along the outward normal.
  box_face(m, {lo.x, lo.y, lo.z}, {0, d.y, 0}, {d.x, 0, 0}, {0, 0, -1}, ny, nx, uv_per_unit); // bottom
  box_face(m, {lo.x, lo.y, hi.z}, {d.x, 0, 0}, {0, d.y, 0}, {0, 0, 1}, nx, ny, uv_per_unit);  // top
  box_face(m, {lo.x, lo.y, lo.z}, {d.x, 0, 0}, {0, 0, d.z}, {0, -1, 0}, nx, nz, uv_per_unit); // front (-y)
  box_face(m, {hi.x, hi.y, lo.z}, {-d.x, 0, 0}, {0, 0, d.z}, {0, 1, 0}, nx, nz, uv_per_unit); // back (+y)
  box_face(m, {lo.x, hi.y, lo.z}, {0, -d.y, 0}, {0, 0, d.z}, {-1, 0, 0}, ny, nz, uv_per_unit); // left
  box_face(m, {hi.x, lo.y, lo.z}, {0, d.y, 0}, {0, 0, d.z}, {1, 0, 0}, ny, nz, uv_per_unit);  // right
  return m;
}

Mesh geo_box(Vec3 lo, Vec3 hi, float uv_per_unit) { return geo_box_grid(lo, hi, 0, uv_per_unit); }

Mesh geo_cone(float r0, float r1, float z0, float z1, int segments, bool caps) {
  Mesh m;
  float h = z1 - z0;
  // Side normal tilts by the slope of the side.
  float slope = (r0 - r1) / (h != 0 ? h : 1);
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= segments; ++i) {
      float a = 2 * GEO_PI * i / segments;
      float r = j ? r1 : r0;
      Vec3 n = normalize({std::cos(a), std::sin(a), slope});
      m.add_vertex({r * std::cos(a), r * std::sin(a), j ? z1 : z0}, n, {float(i) / segments, float(1 - j)});
    }
  for (int i = 0; i < segments; ++i) m.add_quad(i, i + 1, segments + 2 + i, segments + 1 + i);
  if (caps) {
    for (int c = 0; c < 2; ++c) {
      float r = c ? r1 : r0, z = c ? z1 : z0;
      // A pointed end has no disc to close.
      if (r <= 0) continue;
      Vec3 n{0, 0, c ? 1.0f : -1.0f};
      int centre = m.add_vertex({0, 0, z}, n, {0.5f, 0.5f});
      // The cap gets its own rim vertices, because the side's rim normals point outwards and would
      // shade the flat disc as if it were round.
      int base = static_cast<int>(m.pos.size());
      for (int i = 0; i <= segments; ++i) {
        float a = 2 * GEO_PI * i / segments;
        m.add_vertex({r * std::cos(a), r * std::sin(a), z}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
      }
      for (int i = 0; i < segments; ++i) {
        if (c) m.add_tri(centre, base + i, base + i + 1);
        else m.add_tri(centre, base + i + 1, base + i);
      }
    }
  }
  return m;
}

Mesh geo_cylinder(float radius, float z0, float z1, int segments, bool caps) {
  return geo_cone(radius, radius, z0, z1, segments, caps);
}

Mesh geo_sphere(float radius, int segments, int rings) {
  Mesh m;
  for (int j = 0; j <= rings; ++j) {
    float b = GEO_PI * j / rings; // 0 at the top
    for (int i = 0; i <= segments; ++i) {
      float a = 2 * GEO_PI * i / segments;
      Vec3 n{std::sin(b) * std::cos(a), std::sin(b) * std::sin(a), std::cos(b)};
      m.add_vertex(n * radius, n, {float(i) / segments, float(j) / rings});
    }
  }
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < segments; ++i) {
      int a = j * (segments + 1) + i, c = a + segments + 1;
      // Rings 0 and rings collapse to the poles, where one edge of each quad has no length.
      // Leaving out that triangle avoids zero-area faces: 8 segments and 4 rings give 48
      // triangles, not 64.
      if (j > 0) m.add_tri(a, c, a + 1);
      if (j < rings - 1) m.add_tri(a + 1, c, c + 1);
    }
  return m;
}

// R is the distance from the origin to the middle of the tube and r the tube's own radius. The
// ring lies flat in the xy plane, and the texture repeats 8 times along it.
Mesh geo_torus(float R, float r, int segments, int sides) {
  Mesh m;
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * GEO_PI * i / segments;
    Vec3 c{R * std::cos(a), R * std::sin(a), 0};
    Vec3 out{std::cos(a), std::sin(a), 0};
    for (int j = 0; j <= sides; ++j) {
      float b = 2 * GEO_PI * j / sides;
      Vec3 n = out * std::cos(b) + Vec3{0, 0, std::sin(b)};
      m.add_vertex(c + n * r, n, {float(i) / segments * 8, float(j) / sides});
    }
  }
  for (int i = 0; i < segments; ++i)
    for (int j = 0; j < sides; ++j) {
      int a = i * (sides + 1) + j, b = a + sides + 1;
      m.add_quad(a, b, b + 1, a + 1);
    }
  return m;
}

// Both sides are built at the same height with opposite normals and winding, so the ring shows
// from above and below without any thickness.
Mesh geo_annulus(float r_in, float r_out, int segments, float z) {
  Mesh m;
  for (int side = 0; side < 2; ++side) {
    int base = static_cast<int>(m.pos.size());
    Vec3 n{0, 0, side ? -1.0f : 1.0f};
    for (int i = 0; i <= segments; ++i) {
      float a = 2 * GEO_PI * i / segments;
      Vec3 d{std::cos(a), std::sin(a), 0};
      m.add_vertex(d * r_in + Vec3{0, 0, z}, n, {float(i) / segments * 4, 0});
      m.add_vertex(d * r_out + Vec3{0, 0, z}, n, {float(i) / segments * 4, 1});
    }
    for (int i = 0; i < segments; ++i) {
      // Vertices come in pairs, inner then outer, so a + 2 and a + 3 are the next pair round the
      // ring.
      int a = base + 2 * i;
      if (side == 0) m.add_quad(a, a + 1, a + 3, a + 2);
      else m.add_quad(a, a + 2, a + 3, a + 1);
    }
  }
  return m;
}

// Centred on the origin and facing +z. nx and ny are divisors and must be at least 1.
Mesh geo_plane(float sx, float sy, int nx, int ny, float uv_tile) {
  Mesh m;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      m.add_vertex({-sx / 2 + sx * i / nx, -sy / 2 + sy * j / ny, 0}, {0, 0, 1},
                   {uv_tile * i / nx, uv_tile * j / ny});
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      int a = j * (nx + 1) + i;
      m.add_quad(a, a + 1, a + nx + 2, a + nx + 1);
    }
  return m;
}

// Corners go counter-clockwise from the picture's bottom left, so d gets its top left, (0, 0). One
// normal taken at corner a serves all four, which is exact only when they lie in one plane.
Mesh geo_quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  Mesh m;
  Vec3 n = normalize(cross(b - a, d - a));
  m.add_vertex(a, n, {0, 1});
  m.add_vertex(b, n, {1, 1});
  m.add_vertex(c, n, {1, 0});
  m.add_vertex(d, n, {0, 0});
  m.add_quad(0, 1, 2, 3);
  return m;
}

namespace {

// Twice the signed area of triangle o, a, b: positive when the path turns left at a, zero when the
// points are in line.
float cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Expects a counter-clockwise triangle. Points on an edge count as inside, so a corner that merely
// touches a possible ear also blocks it.
bool inside_tri(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return cross2(a, b, p) >= 0 && cross2(b, c, p) >= 0 && cross2(c, a, p) >= 0;
}

} // namespace

// Ear clipping: cuts off a convex corner that has no other corner inside its triangle, then starts
// again on the smaller outline. The outline must be counter-clockwise and must not repeat its
// first point. Fully cut, n corners give n - 2 triangles: a convex pentagon yields (4, 0, 1), (4,
// 1, 2) and the remaining (2, 3, 4). Indices refer to poly, so the caller can add its vertices in
// the same order.
std::vector<std::array<int32_t, 3>> geo_triangulate(const std::vector<Vec2>& poly) {
  std::vector<std::array<int32_t, 3>> out;
  std::vector<int32_t> idx(poly.size());
  for (size_t i = 0; i < poly.size(); ++i) idx[i] = static_cast<int32_t>(i);
  int guard = 0;
  while (idx.size() > 3 && guard < 100000) {
    ++guard;
    bool cut = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      int32_t a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
      if (cross2(poly[a], poly[b], poly[c]) <= 0) continue; // reflex corner
      bool ear = true;
      for (int32_t k : idx) {
        if (k == a || k == b || k == c) continue;
        if (inside_tri(poly[k], poly[a], poly[b], poly[c])) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      out.push_back({a, b, c});
      idx.erase(idx.begin() + static_cast<long>(i));
      cut = true;
      // The erase shifts the positions after i, so the scan has to restart.
      break;
    }
    if (!cut) break; // degenerate outline: leave the rest open
  }
  if (idx.size() == 3) out.push_back({idx[0], idx[1], idx[2]});
  return out;
}

Mesh geo_extrude(const std::vector<Vec2>& outline, float z0, float z1, bool caps) {
  Mesh m;
  size_t n = outline.size();
  float run = 0;
  // Sides: each edge gets its own two vertices per level for a flat normal.
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = outline[i], b = outline[(i + 1) % n];
    // The edge direction turned right by 90 degrees, which is outwards on a counter-clockwise
    // outline: the edge from (0, 0) to (1, 0) gets (0, -1).
    Vec3 nn = normalize({b.y - a.y, -(b.x - a.x), 0});
    float len = std::hypot(b.x - a.x, b.y - a.y);
    int base = static_cast<int>(m.pos.size());
    m.add_vertex({a.x, a.y, z0}, nn, {run / 64, 1});
    m.add_vertex({b.x, b.y, z0}, nn, {(run + len) / 64, 1});
    m.add_vertex({b.x, b.y, z1}, nn, {(run + len) / 64, 0});
    m.add_vertex({a.x, a.y, z1}, nn, {run / 64, 0});
    m.add_quad(base, base + 1, base + 2, base + 3);
    // Texture u carries on from edge to edge and grows by 1 every 64 units, so the pattern runs
    // unbroken round the corners until the outline closes.
    run += len;
  }
  if (caps) {
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (auto p : outline) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    // Cap coordinates stretch the outline's bounding box to 0..1; the minimum keeps an outline
    // with no width or height from dividing by zero.
    float sx = std::max(hi.x - lo.x, 1e-6f), sy = std::max(hi.y - lo.y, 1e-6f);
    // One triangulation serves both caps; the lower one swaps two corners of each triangle to face
    // down.
    auto tris = geo_triangulate(outline);
    for (int c = 0; c < 2; ++c) {
      int base = static_cast<int>(m.pos.size());
      Vec3 nn{0, 0, c ? 1.0f : -1.0f};
      for (auto p : outline) m.add_vertex({p.x, p.y, c ? z1 : z0}, nn, {(p.x - lo.x) / sx, (p.y - lo.y) / sy});
      for (auto t : tris) {
        if (c) m.add_tri(base + t[0], base + t[1], base + t[2]);
        else m.add_tri(base + t[0], base + t[2], base + t[1]);
      }
    }
  }
  return m;
}

// Places a ring of vertices at each path point and joins neighbouring rings. The ends stay open,
// and a path of fewer than two points gives an empty mesh.
Mesh geo_tube(const std::vector<Vec3>& path, float r, int sides) {
  Mesh m;
  if (path.size() < 2) return m;
  for (size_t k = 0; k < path.size(); ++k) {
    Vec3 d = k + 1 < path.size() ? path[k + 1] - path[k] : path[k] - path[k - 1];
    // Inner points take the direction between their two neighbours, so a ring at a bend stands
    // midway between the two pieces it joins.
    if (k > 0 && k + 1 < path.size()) d = path[k + 1] - path[k - 1];
    d = normalize(d);
    // The cross product needs a helper axis well away from d, so a steep direction switches from z
    // to x.
    Vec3 ref = std::fabs(d.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    Vec3 u = normalize(cross(d, ref)), v = cross(d, u);
    for (int j = 0; j <= sides; ++j) {
      float a = 2 * GEO_PI * j / sides;
      Vec3 n = u * std::cos(a) + v * std::sin(a);
      m.add_vertex(path[k] + n * r, n, {float(j) / sides, float(k)});
    }
  }
  for (size_t k = 0; k + 1 < path.size(); ++k)
    for (int j = 0; j < sides; ++j) {
      int a = static_cast<int>(k) * (sides + 1) + j, b = a + sides + 1;
      m.add_quad(a, a + 1, b + 1, b);
    }
  return m;
}

// The first point is not repeated at the end, because geo_extrude closes the outline itself and a
// copy would add an edge of no length.
std::vector<Vec2> geo_outline_circle(float r, int segments) {
  std::vector<Vec2> o;
  for (int i = 0; i < segments; ++i) {
    float a = 2 * GEO_PI * i / segments;
    o.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return o;
}

// Tips and notches alternate, starting with a tip straight up: 5 points give 10 corners, 36
// degrees apart.
std::vector<Vec2> geo_outline_star(float r_out, float r_in, int points) {
  std::vector<Vec2> o;
  for (int i = 0; i < 2 * points; ++i) {
    float a = GEO_PI * i / points + GEO_PI / 2;
    float r = (i % 2) ? r_in : r_out;
    o.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return o;
}
