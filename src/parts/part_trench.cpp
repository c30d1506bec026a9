// Id 3: the trench flight. A long trench of 500 jittered segments, drawn in
// the camera space part3 leaves behind, slides past the camera and later
// rises away; the invitation is typed over it.
#include "parts/part_common.h"
#include "parts/part_trench.h"
#include "parts/text.h"

#include <cmath>
#include <vector>

// The jitter tables of part_trench.h, drawn once at start.
float jitter_coarse[501];
float jitter_fine[501];

void parts_fill_jitter() {
  for (int i = 0; i <= 500; i++) {
    int32_t r1 = sys_random(1000);
    int32_t r2 = sys_random(1000);
    jitter_coarse[i] = (r1 - 500) / 8.0f;
    jitter_fine[i] = (r2 - 500) / 16.0f;
  }
}

// Id 3, over the trench: what, when, where (typed from e = 15200 on).
const char* const text_trench[20] = {
    "korvax proudly invites you to",
    "solstara 2006",
    "the midsummer demo party on solstara isle",
    "three days and two very short nights",
    "from friday the 23rd to sunday the 25th of june",
    "when the sun hardly sets at all",
    "bring your machine and your friends",
    "and your best unreleased productions",
    "the old ferry hall opens friday at noon",
    "with power, network and a big screen",
    "for everyone who makes things run",
    // the second block, after one line of space
    "getting there",
    "ferries leave the mainland pier every hour",
    "the crossing takes forty minutes",
    "a shuttle bus waits on the island side",
    "sleeping area inside the hall",
    "or bring a tent to the meadow behind it",
    "hot food and cold drinks all night",
    "the sauna is open on saturday",
    "read on, there is more to come...",
};

// The arithmetic of part_trench.h.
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
  g.floor = {{part_vec(a0 - 600, Y0, z0), part_vec(a0 + 400, Y0, z0), part_vec(a1 + 400, Y1, z1), part_vec(a1 - 600, Y1, z1)}};
  g.left_wall = {{part_vec(a0 - 600, Y0, top), part_vec(a0 - 600, Y0, z0), part_vec(a1 - 600, Y1, z1), part_vec(a1 - 600, Y1, top)}};
  g.right_wall = {{part_vec(a0 + 400, Y0, top), part_vec(a0 + 400, Y0, z0), part_vec(a1 + 400, Y1, z1), part_vec(a1 + 400, Y1, top)}};
  g.left_ground = {{part_vec(a0 - 600, Y0, top), part_vec(-18500, Y0, top), part_vec(-18500, Y1, top), part_vec(a1 - 600, Y1, top)}};
  g.right_ground = {{part_vec(a0 + 400, Y0, top), part_vec(18300, Y0, top), part_vec(18300, Y1, top), part_vec(a1 + 400, Y1, top)}};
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

namespace {
const float trench_text_y[20] = {0.73f, 0.66f, 0.59f, 0.52f,  0.45f,  0.38f,  0.31f,  0.24f,  0.17f,  0.10f,
                                 0.03f, -0.11f, -0.18f, -0.25f, -0.32f, -0.39f, -0.46f, -0.53f, -0.60f, -0.67f};

void material(float r, float g, float b) {
  const float c[4] = {r, g, b, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
}

// The trench as two vertex arrays: every floor and wall (bottom texture,
// brightness per segment) and every ground strip (upper texture), so a frame
// draws it in two draws instead of a thousand. The vertices are made anew
// each frame, at the frame's lift and scroll, exactly as the segments give
// them.
struct TrenchArrays {
  std::vector<float> pos, normal, tex, color; // floors and walls
  std::vector<float> ground_pos, ground_tex;  // ground strips, normal up
};

void put_quad(const TrenchQuad& q, float nx, float ny, float nz, float s_max, std::vector<float>& pos,
              std::vector<float>& tex, std::vector<float>* normal) {
  const float tc[4][2] = {{0, 0}, {s_max, 0}, {s_max, 1}, {0, 1}};
  for (int k = 0; k < 4; k++) {
    pos.insert(pos.end(), {q.v[k].x, q.v[k].y, q.v[k].z});
    tex.insert(tex.end(), {tc[k][0], tc[k][1]});
    if (normal) normal->insert(normal->end(), {nx, ny, nz});
  }
}

const TrenchArrays& trench_arrays(float h, float s) {
  static TrenchArrays a;
  for (std::vector<float>* v : {&a.pos, &a.normal, &a.tex, &a.color, &a.ground_pos, &a.ground_tex}) v->clear();
  for (int i = 0; i < TRENCH_SEGMENTS; i++) {
    TrenchSegment g = part3_segment(i, h, s, jitter_coarse, jitter_fine);
    put_quad(g.floor, 0, 0, 1, 1, a.pos, a.tex, &a.normal);
    put_quad(g.left_wall, 1, 0, 0, 1, a.pos, a.tex, &a.normal);
    put_quad(g.right_wall, -1, 0, 0, 1, a.pos, a.tex, &a.normal);
    for (int k = 0; k < 12; k++) a.color.insert(a.color.end(), {g.m, g.m, g.m, 1});
    // The ground repeats the upper texture 20 times across.
    put_quad(g.left_ground, 0, 0, 1, 20, a.ground_pos, a.ground_tex, nullptr);
    put_quad(g.right_ground, 0, 0, 1, 20, a.ground_pos, a.ground_tex, nullptr);
  }
  return a;
}

// n vertices as quads, each split along its 0-2 diagonal as drawing it
// between glBegin and glEnd does here: the walls are trapezoids, so the
// diagonal shows in their texture and shading.
void draw_quads(size_t n) {
  static std::vector<GLuint> index;
  if (index.size() < n / 4 * 6) {
    index.clear();
    for (GLuint q = 0; q + 3 < n; q += 4) index.insert(index.end(), {q, q + 1, q + 2, q, q + 2, q + 3});
  }
  if (ext::glBindBufferARB) ext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n / 4 * 6), GL_UNSIGNED_INT, index.data());
}

// Lit and textured, in part3's camera space and lights; the depth test
// part3 leaves on makes the order of the two draws invisible.
void draw_trench(float h, float s) {
  const TrenchArrays& a = trench_arrays(h, s);
  static const float black[4] = {0, 0, 0, 1};
  if (ext::glBindBufferARB) ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0); // arrays from memory
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  // Each segment's brightness is its ambient and diffuse material.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glBindTexture(GL_TEXTURE_2D, bottom_texture);
  glVertexPointer(3, GL_FLOAT, 0, a.pos.data());
  glNormalPointer(GL_FLOAT, 0, a.normal.data());
  glTexCoordPointer(2, GL_FLOAT, 0, a.tex.data());
  glColorPointer(4, GL_FLOAT, 0, a.color.data());
  draw_quads(a.pos.size() / 3);
  glDisable(GL_COLOR_MATERIAL);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);

  material(0.5f, 0.5f, 0.6f);
  glNormal3f(0, 0, 1);
  glBindTexture(GL_TEXTURE_2D, upper_texture);
  glVertexPointer(3, GL_FLOAT, 0, a.ground_pos.data());
  glTexCoordPointer(2, GL_FLOAT, 0, a.ground_tex.data());
  draw_quads(a.ground_pos.size() / 3);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glColor4f(1, 1, 1, 1);
}
} // namespace

void part_routine_3(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float u = part_time(e, p1);
  ife_draw(part3space_layers, u);
  float h = part3_lift(e);
  VTL_VIEW view = vtl_render(part3_scene, u);

  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  float s = part3_scroll(e);
  glDisable(GL_BLEND);
  // Lit by the scene's lights, in its camera's space (left on the
  // model-view matrix).
  if (view.drawn) vtl_setlights(view);
  glEnable(GL_LIGHTING);

  if (!part3_floor_at_eye(h, s, {view.eye.x, view.eye.y, view.eye.z}, jitter_fine)) draw_trench(h, s);

  part_particle_setup();
  vtl_particles(part3_scene, u);
  ife_draw(part3dooronly_layers, u);
  part_text_block(frame, text_trench, 20, trench_text_y, e, 3800, 4, 0.9f, -0.98f);
  part_frame_overlay();
}
