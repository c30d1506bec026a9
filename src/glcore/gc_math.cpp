/*
 * Does the matrix, lighting and texture-block arithmetic of fixed-function OpenGL on the CPU.
 * Matrices are column-major, element (row, column) at m[column * 4 + row], and act on column
 * vectors, so a translation sits in m[12] to m[14]. The builders return single transforms, gc_mul
 * chains them with the right factor acting first, and gc_transform applies the result to a vector.
 * gc_light_vertex works in eye space, so positions and normals must be brought there beforehand.
 * gc_decode_dxt stands apart and unpacks compressed blocks to RGBA bytes. No state is kept between
 * calls.
 */
#include "glcore/gc_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

GcMat gc_identity() {
  GcMat r{};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

GcMat gc_mul(const GcMat& a, const GcMat& b) {
  GcMat r{};
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

GcMat gc_translate(float x, float y, float z) {
  GcMat r = gc_identity();
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}

GcMat gc_scale(float x, float y, float z) {
  GcMat r = gc_identity();
  r.m[0] = x;
  r.m[5] = y;
  r.m[10] = z;
  return r;
}

// Turns counter-clockwise about an axis of any length, which is normalised first; a zero axis
// gives the identity. For 90 degrees about z, m[1] is 1 and m[4] is -1, so (1, 0, 0) goes to (0,
// 1, 0).
GcMat gc_rotate(float degrees, float x, float y, float z) {
  double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  if (len == 0) return gc_identity();
  double ax = x / len, ay = y / len, az = z / len;
  double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
  GcMat r = gc_identity();
  r.m[0] = float(t * ax * ax + c);
  r.m[1] = float(t * ax * ay + s * az);
  r.m[2] = float(t * ax * az - s * ay);
  r.m[4] = float(t * ax * ay - s * az);
  r.m[5] = float(t * ay * ay + c);
  r.m[6] = float(t * ay * az + s * ax);
  r.m[8] = float(t * ax * az + s * ay);
  r.m[9] = float(t * ay * az - s * ax);
  r.m[10] = float(t * az * az + c);
  return r;
}

// fovy is the full vertical angle in degrees, hence 360 for the half angle in radians. With n = 1
// and f = 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1. n
// and f must differ.
GcMat gc_perspective(double fovy, double aspect, double n, double f) {
  GcMat r{};
  double half = fovy * M_PI / 360.0;
  double cot = std::cos(half) / std::sin(half);
  r.m[0] = float(cot / aspect);
  r.m[5] = float(cot);
  r.m[10] = float((f + n) / (n - f));
  r.m[11] = -1;
  r.m[14] = float(2 * f * n / (n - f));
  return r;
}

// Maps the box to -1..1 on each axis; opposite sides must differ. With l = 0 and rt = 640, m[0] is
// 1/320 and m[12] is -1, so x = 640 lands on 1.
GcMat gc_ortho(double l, double rt, double b, double t, double n, double f) {
  GcMat r = gc_identity();
  r.m[0] = float(2 / (rt - l));
  r.m[5] = float(2 / (t - b));
  r.m[10] = float(-2 / (f - n));
  r.m[12] = float(-(rt + l) / (rt - l));
  r.m[13] = float(-(t + b) / (t - b));
  r.m[14] = float(-(f + n) / (f - n));
  return r;
}

GcMat gc_look_at(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy, double uz) {
  double f[3] = {cx - ex, cy - ey, cz - ez};
  double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  if (fl > 0)
    for (double& v : f) v /= fl;
  // side = forward x up, then up' = side x forward
  double s[3] = {f[1] * uz - f[2] * uy, f[2] * ux - f[0] * uz, f[0] * uy - f[1] * ux};
  double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  if (sl > 0)
    for (double& v : s) v /= sl;
  // Needs no normalising: s and f are perpendicular unit vectors by now. If up is parallel to the
  // view direction, s and u are both zero and the matrix is singular.
  double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  GcMat r = gc_identity();
  for (int i = 0; i < 3; i++) {
    // Side, up and backward become the rows of the rotation, so the eye looks down -z.
    r.m[i * 4 + 0] = float(s[i]);
    r.m[i * 4 + 1] = float(u[i]);
    r.m[i * 4 + 2] = float(-f[i]);
  }
  // The translation is the right factor: the eye moves to the origin before the axes turn.
  return gc_mul(r, gc_translate(float(-ex), float(-ey), float(-ez)));
}

GcMat gc_inverse(const GcMat& a) {
  // Gauss-Jordan on rows of the row-major view, in double.
  double w[4][8];
  // The left half of w starts as the matrix, the right half as the identity; the steps that turn
  // the left into the identity turn the right into the inverse.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      w[r][c] = a.m[c * 4 + r];
      w[r][c + 4] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; c++) {
    // The largest entry left in the column becomes the pivot, which avoids dividing by zero or by
    // a tiny number.
    int p = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(w[r][c]) > std::fabs(w[p][c])) p = r;
    // A singular matrix gives the identity, so callers cannot tell this case from a real result.
    if (std::fabs(w[p][c]) < 1e-300) return gc_identity();
    if (p != c)
      for (int k = 0; k < 8; k++) std::swap(w[p][k], w[c][k]);
    // Kept in a copy, since the loop overwrites w[c][c] itself; f below is copied for the same
    // reason.
    double d = w[c][c];
    for (int k = 0; k < 8; k++) w[c][k] /= d;
    for (int r = 0; r < 4; r++)
      if (r != c) {
        double f = w[r][c];
        for (int k = 0; k < 8; k++) w[r][k] -= f * w[c][k];
      }
  }
  GcMat r;
  for (int row = 0; row < 4; row++)
    for (int c = 0; c < 4; c++) r.m[c * 4 + row] = float(w[row][c + 4]);
  return r;
}

// Uses the upper 3 x 3 only. For a scale by (2, 1, 1) the determinant is 2 and the diagonal
// cofactors are 1, 2, 2, giving 0.5, 1, 1. Normals may need normalising afterwards.
void gc_normal_matrix(const GcMat& mv, float out[9]) {
  const float* m = mv.m;
  double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // A flattened matrix has no inverse; the plain cofactors then go out without a division by zero.
  if (std::fabs(det) < 1e-30) det = 1;
  // inverse transpose = cofactor matrix / det; stored column by column
  double co[3][3] = {{e * i - f * h, -(d * i - f * g), d * h - e * g},
                     {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                     {b * f - c * e, -(a * f - c * d), a * e - b * d}};
  for (int r = 0; r < 3; r++)
    for (int col = 0; col < 3; col++) out[col * 3 + r] = float(co[r][col] / det);
}

void gc_transform(const GcMat& a, const float in[4], float out[4]) {
  for (int r = 0; r < 4; r++)
    out[r] = a.m[r] * in[0] + a.m[4 + r] * in[1] + a.m[8 + r] * in[2] + a.m[12 + r] * in[3];
}

// Sums emission, scene ambient and each light's share. n should have unit length, as it is not
// normalised here.
void gc_light_vertex(const GcLight* lights, int count, const GcMaterial& m, const float scene_ambient[4],
                     const float pos[3], const float n[3], float out[4]) {
  double c[3];
  for (int k = 0; k < 3; k++) c[k] = m.emission[k] + scene_ambient[k] * m.ambient[k];
  for (int i = 0; i < count; i++) {
    const GcLight& l = lights[i];
    double L[3], att = 1;
    // A position with w = 0 is a direction: no attenuation and no spot cone apply to it.
    if (l.position[3] != 0) {
      double d[3] = {l.position[0] / l.position[3] - pos[0], l.position[1] / l.position[3] - pos[1],
                     l.position[2] / l.position[3] - pos[2]};
      double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int k = 0; k < 3; k++) L[k] = dist > 0 ? d[k] / dist : 0;
      att = 1 / (l.attenuation[0] + l.attenuation[1] * dist + l.attenuation[2] * dist * dist);
      // A cutoff of 180 means the light shines all round.
      if (l.spot_cutoff != 180) {
        double sd[3] = {l.spot_direction[0], l.spot_direction[1], l.spot_direction[2]};
        double sl = std::sqrt(sd[0] * sd[0] + sd[1] * sd[1] + sd[2] * sd[2]);
        // L points to the light and the spot direction away from it, hence the minus sign.
        double cosang = sl > 0 ? -(L[0] * sd[0] + L[1] * sd[1] + L[2] * sd[2]) / sl : 0;
        att *= cosang < std::cos(l.spot_cutoff * M_PI / 180) ? 0 : std::pow(std::max(cosang, 0.0), l.spot_exponent);
      }
    } else {
      double pl = std::sqrt(double(l.position[0]) * l.position[0] + double(l.position[1]) * l.position[1] +
                            double(l.position[2]) * l.position[2]);
      for (int k = 0; k < 3; k++) L[k] = pl > 0 ? l.position[k] / pl : 0;
    }
    double ndl = std::max(0.0, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
    // The half vector for a viewer infinitely far along +z, that is L + (0, 0, 1).
    double H[3] = {L[0], L[1], L[2] + 1};
    double hl = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
    double ndh = hl > 0 ? std::max(0.0, (n[0] * H[0] + n[1] * H[1] + n[2] * H[2]) / hl) : 0;
    // No highlight on a side turned away from the light, even where ndh is above 0.
    double shine = ndl > 0 ? (m.shininess == 0 ? 1.0 : std::pow(ndh, double(m.shininess))) : 0;
    for (int k = 0; k < 3; k++)
      c[k] += att * (l.ambient[k] * m.ambient[k] + ndl * l.diffuse[k] * m.diffuse[k] + shine * l.specular[k] * m.specular[k]);
  }
  // Clamped only after the last light, so the sum may pass 1 on the way; alpha comes from the
  // diffuse material alone.
  for (int k = 0; k < 3; k++) out[k] = float(std::clamp(c[k], 0.0, 1.0));
  out[3] = std::clamp(m.diffuse[3], 0.0f, 1.0f);
}

namespace {

void colour565(uint16_t v, int out[3]) {
  int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  // The top bits are repeated at the bottom so that full scale stays full: 31 gives 248 | 7 = 255.
  out[0] = (r << 3) | (r >> 2);
  out[1] = (g << 2) | (g >> 4);
  out[2] = (b << 3) | (b >> 2);
}

// The four colours of a colour block; `opaque` when the block may not use
// the three-colour mode (DXT3/5 always use four).
void colour_block(const uint8_t* b, bool four_always, int pal[4][4]) {
  uint16_t c0 = uint16_t(b[0] | (b[1] << 8)), c1 = uint16_t(b[2] | (b[3] << 8));
  colour565(c0, pal[0]);
  colour565(c1, pal[1]);
  pal[0][3] = pal[1][3] = pal[2][3] = pal[3][3] = 255;
  // The order of the two raw colours selects the mode. For channel values 255 and 0, four colours
  // add 170 and 85; otherwise the third is the midpoint 127 and the fourth transparent black.
  if (c0 > c1 || four_always) {
    for (int k = 0; k < 3; k++) {
      pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
      pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
    }
  } else {
    for (int k = 0; k < 3; k++) {
      pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
      pal[3][k] = 0;
    }
    pal[3][3] = 0;
  }
}

} // namespace

bool gc_decode_dxt(uint32_t format, int w, int h, const uint8_t* data, size_t size, std::vector<uint8_t>& rgba) {
  const uint32_t DXT1_RGB = 0x83F0, DXT1_RGBA = 0x83F1, DXT3 = 0x83F2, DXT5 = 0x83F3;
  if (format != DXT1_RGB && format != DXT1_RGBA && format != DXT3 && format != DXT5) return false;
  if (w <= 0 || h <= 0) return false;
  const size_t block = (format == DXT1_RGB || format == DXT1_RGBA) ? 8 : 16;
  // Rounded up to whole blocks: a width of 5 takes 2.
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  if (!data || size < size_t(bw) * bh * block) return false;
  rgba.assign(size_t(w) * h * 4, 0);
  for (int by = 0; by < bh; by++)
    for (int bx = 0; bx < bw; bx++) {
      const uint8_t* b = data + (size_t(by) * bw + bx) * block;
      // In 16-byte blocks the alpha half comes first and the colour half second.
      const uint8_t* cb = block == 16 ? b + 8 : b;
      int pal[4][4];
      colour_block(cb, block == 16, pal);
      int alpha[16];
      // -1 marks pixels without an alpha of their own; DXT1 leaves it so and the palette decides.
      for (int& a : alpha) a = -1;
      if (format == DXT3) {
        for (int i = 0; i < 16; i++) {
          int nib = (b[i / 2] >> ((i & 1) * 4)) & 15;
          // Spreads 0..15 over 0..255, as 15 * 17 = 255.
          alpha[i] = nib * 17;
        }
      } else if (format == DXT5) {
        int a0 = b[0], a1 = b[1], ap[8];
        ap[0] = a0;
        ap[1] = a1;
        // Here too the order selects the mode: six steps between the ends, or four steps plus
        // fixed 0 and 255. With 255 and 0, the first step is 6 * 255 / 7 = 218.
        if (a0 > a1) {
          for (int k = 1; k < 7; k++) ap[k + 1] = ((7 - k) * a0 + k * a1) / 7;
        } else {
          for (int k = 1; k < 5; k++) ap[k + 1] = ((5 - k) * a0 + k * a1) / 5;
          ap[6] = 0;
          ap[7] = 255;
        }
        // The sixteen 3-bit indices cross byte borders, so all 48 bits are gathered first, lowest
        // byte first.
        uint64_t bits = 0;
        for (int k = 0; k < 6; k++) bits |= uint64_t(b[2 + k]) << (8 * k);
        for (int i = 0; i < 16; i++) alpha[i] = ap[(bits >> (3 * i)) & 7];
      }
      uint32_t idx = uint32_t(cb[4]) | (uint32_t(cb[5]) << 8) | (uint32_t(cb[6]) << 16) | (uint32_t(cb[7]) << 24);
      for (int i = 0; i < 16; i++) {
        int x = bx * 4 + (i & 3), y = by * 4 + i / 4;
        // Edge blocks reach past the picture when a side is no multiple of 4; those pixels are
        // dropped.
        if (x >= w || y >= h) continue;
        const int* p = pal[(idx >> (2 * i)) & 3];
        uint8_t* o = &rgba[(size_t(y) * w + x) * 4];
        o[0] = uint8_t(p[0]);
        o[1] = uint8_t(p[1]);
        o[2] = uint8_t(p[2]);
        // DXT1_RGB is opaque throughout, even where the palette's fourth colour has alpha 0.
        o[3] = uint8_t(alpha[i] >= 0 ? alpha[i] : (format == DXT1_RGB ? 255 : p[3]));
      }
    }
  return true;
}
