// Id 3: the trench flight. A long trench of 500 jittered segments, drawn in
// the camera space part3 leaves behind, slides past the camera and later
// rises away; the invitation is typed over it.
#include "parts/part_common.h"
#include "parts/text.h"
#include "runtime/runtime.h"

namespace {
const float trench_text_y[20] = {0.73f, 0.66f, 0.59f, 0.52f,  0.45f,  0.38f,  0.31f,  0.24f,  0.17f,  0.10f,
                                 0.03f, -0.11f, -0.18f, -0.25f, -0.32f, -0.39f, -0.46f, -0.53f, -0.60f, -0.67f};

void material(float r, float g, float b) {
  const float c[4] = {r, g, b, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
}

void quad(const TrenchQuad& q, float nx, float ny, float nz, float s_max) {
  const float tc[4][2] = {{0, 0}, {s_max, 0}, {s_max, 1}, {0, 1}};
  glNormal3f(nx, ny, nz);
  for (int k = 0; k < 4; k++) {
    glTexCoord2f(tc[k][0], tc[k][1]);
    glVertex3f(q.v[k].x, q.v[k].y, q.v[k].z);
  }
}
} // namespace

void part_routine_3(int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(sync_time, origin);
  float u = part_time(e, p1);
  ife_draw(part3space_layers, u);
  float h = part3_lift(e);
  vtl_render(part3_scene, u);

  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  float s = part3_scroll(e);
  glDisable(GL_BLEND);
  // The lights part3 set up are still in place.
  glEnable(GL_LIGHTING);

  static const float black[4] = {0, 0, 0, 1};
  for (int i = 0; i < TRENCH_SEGMENTS; i++) {
    TrenchSegment g = part3_segment(i, h, s, jitter_coarse, jitter_fine);
    glColor4f(1, 1, 1, 1);
    material(g.m, g.m, g.m);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glBindTexture(GL_TEXTURE_2D, bottom_texture);
    glBegin(GL_QUADS);
    quad(g.floor, 0, 0, 1, 1);
    quad(g.left_wall, 1, 0, 0, 1);
    quad(g.right_wall, -1, 0, 0, 1);
    glEnd();
    material(0.5f, 0.5f, 0.6f);
    // The ground repeats the upper texture 20 times across.
    glBindTexture(GL_TEXTURE_2D, upper_texture);
    glBegin(GL_QUADS);
    quad(g.left_ground, 0, 0, 1, 20);
    quad(g.right_ground, 0, 0, 1, 20);
    glEnd();
  }

  part_particle_setup();
  vtl_particles(part3_scene, u);
  ife_draw(part3dooronly_layers, u);
  part_text_block(text_trench, 20, trench_text_y, e, 3800, 4, 0.9f, -0.98f);
  part_frame_overlay();
}
