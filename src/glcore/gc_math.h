// The back end's maths, apart from GL: 4x4 matrices in GL's column order
// (element [c * 4 + r]), the projections it builds itself, the lighting
// formula the shaders follow, and the DXT block decoder for drivers without
// compressed textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GcMat {
  float m[16];
};

GcMat gc_identity();
// a * b: b applied first, as GL multiplies the current matrix on the right.
GcMat gc_mul(const GcMat& a, const GcMat& b);
GcMat gc_translate(float x, float y, float z);
GcMat gc_scale(float x, float y, float z);
// Counter-clockwise by `degrees` about the axis (normalised here).
GcMat gc_rotate(float degrees, float x, float y, float z);
GcMat gc_perspective(double fovy_degrees, double aspect, double znear, double zfar);
GcMat gc_ortho(double left, double right, double bottom, double top, double znear, double zfar);
GcMat gc_look_at(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy, double uz);
// The inverse; identity when the matrix is singular.
GcMat gc_inverse(const GcMat& a);
// The inverse transpose of the upper 3x3 (normals into eye space), column order.
void gc_normal_matrix(const GcMat& mv, float out[9]);
void gc_transform(const GcMat& a, const float in[4], float out[4]);

// One light as the fixed-function formula takes it (eye space).
struct GcLight {
  float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0, 0, 0, 1}, specular[4] = {0, 0, 0, 1};
  float position[4] = {0, 0, 1, 0};
  float spot_direction[3] = {0, 0, -1};
  float spot_exponent = 0, spot_cutoff = 180;
  float attenuation[3] = {1, 0, 0}; // constant, linear, quadratic
};
struct GcMaterial {
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float specular[4] = {0, 0, 0, 1}, emission[4] = {0, 0, 0, 1};
  float shininess = 0;
};
// The lit colour of a vertex at eye-space `pos` with `normal` (not
// renormalised, as without GL_NORMALIZE), clamped to 0..1; the viewer at
// infinity, one-sided. The shaders compute the same; tests hold it against
// pixels drawn on a real context.
void gc_light_vertex(const GcLight* lights, int count, const GcMaterial& m, const float scene_ambient[4],
                     const float pos[3], const float normal[3], float out[4]);

// DXT1 (RGB or RGBA), DXT3, DXT5 blocks of a w x h image into RGBA8; false
// when `size` is short of what the image needs or the format is another.
bool gc_decode_dxt(uint32_t format, int w, int h, const uint8_t* data, size_t size, std::vector<uint8_t>& rgba);
