// Id 10: a band of 18 posters inside a sphere with a green lattice, and in
// front of it a turning block of 5 x 5 x 5 cubes from which single cubes fly
// off and fade, drawn in the camera space of part6.
#include "parts/part_common.h"
#include "parts/part_posters.h"
#include "parts/text.h"

#include <cmath>

// Id 10, over the poster sphere: how to take part.
const char* const text_posters[18] = {
    "how to take part",
    "hand in your entries before saturday 18.00",
    "over the party network or on a memory stick",
    "at the compo desk right next to the stage",
    "every entry needs a title and a group name",
    "and a short note for the big screen crew",
    "remote entries are welcome too",
    "just ask the organizers for an upload slot",
    "voting runs on the party network",
    "one visitor, one ticket, one vote",
    "results and prize giving on sunday at noon",
    "tickets are sold at the door only",
    "25 for the weekend, 15 for a single day",
    "kids under twelve get in for free",
    "no smoking inside the hall",
    "no drinks next to the compo machines",
    "be kind, help each other, have fun",
    "see you on the island!",
};

// The arithmetic of part_posters.h.
PartVec part10_sphere(int a, int b) {
  // Both indices count steps of 20 degrees: b down from the +z pole, a around the z axis. The
  // centre is (0, -200, -100) and the radius 500, so b = 0 gives (0, -200, 400) for whatever a.
  double r = 500 * std::sin(2 * PART_PI * b / 18);
  return part_vec(r * std::cos(2 * PART_PI * a / 18), r * std::sin(2 * PART_PI * a / 18) - 200, 500 * std::cos(2 * PART_PI * b / 18) - 100);
}

int part10_poster(int q, int r, float e) {
  int64_t n = sys_round_even(static_cast<double>(e) / 3000);
  // At n = 0 the band's corners q = -1, r = 1 and q = 4, r = 3 give 0 and 17, so its 18 places
  // show 18 different posters. Each step of n, one per 3000 units of e, moves them all on by one.
  int64_t k = (3 * q + r + 2 + n) % 18;
  // The remainder keeps the sign of a negative sum: -1 becomes 17, a valid texture index.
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
  // A cube without a flight keeps direction 0, so part10_cube leaves it in place although its
  // start of 0 soon passes.
  for (int x = 0; x < 5; x++)
    for (int y = 0; y < 5; y++)
      for (int z = 0; z < 5; z++) cubes[x][y][z] = {0, 0, 0, 0};
  for (int k = 0; k < 34; k++) {
    const Entry& f = flights[k];
    // Adding 2 turns block coordinates -2..2 into indices 0..4. The last flight, k = 33, starts at
    // 39600.
    cubes[f.x + 2][f.y + 2][f.z + 2] = {f.dx, f.dy, f.dz, 1200.0f * k};
  }
}

PartCube part10_cube(const TCube& c, int xi, int yi, int zi, float e) {
  PartCube p;
  // Cubes of size 19 on a grid of 20 leave a gap of 1. The middle cube's corner is (0, -200, 150),
  // the point the routine turns the block about.
  p.corner = {20.0f * xi, 20.0f * yi - 200, 20.0f * zi + 150};
  p.alpha = 0.9f;
  p.size = 19;
  if (c.start < e) {
    double f = static_cast<double>(e) - c.start;
    // A flying cube covers one unit per 30 of e: 3000 after its start it is 100 units out.
    p.corner.x = static_cast<float>(p.corner.x + f * c.dx / 30);
    p.corner.y = static_cast<float>(p.corner.y + f * c.dy / 30);
    p.corner.z = static_cast<float>(p.corner.z + f * c.dz / 30);
    // The sum tells a flight from rest only because each flight runs along a single axis; a
    // direction such as (1, -1, 0) would add up to 0 and move without fading.
    if (c.dx + c.dy + c.dz != 0) {
      // At f = 9000 the opacity reaches 0 and the size 37. Later values are negative, which GL
      // clamps to 0 in the lit colour.
      p.alpha = static_cast<float>(0.9 - f / 10000);
      p.size = static_cast<float>(19 + 20 * f / 10000);
    }
  }
  return p;
}

namespace {
const float poster_text_y[18] = {0.80f, 0.73f, 0.66f, 0.59f, 0.52f, 0.45f,  0.38f,  0.31f,  0.24f,
                                 0.17f, 0.10f, 0.03f, -0.04f, -0.11f, -0.18f, -0.25f, -0.32f, -0.39f};

void vertex(const PartVec& p) { glVertex3f(p.x, p.y, p.z); }

void posters(float e) {
  // The posters use the texturing state part6 left; switched on here so a
  // last untextured object of part6 cannot blank them.
  glEnable(GL_TEXTURE_2D);
  for (int q = -1; q <= 4; q++)
    for (int r = 1; r <= 3; r++) {
      glBindTexture(GL_TEXTURE_2D, poster_textures[part10_poster(q, r, e)]);
      // A poster fills one step of a and leaves the next one empty; the middle row (r = 2) is
      // shifted by one step, which makes a chequered band.
      int a = 2 * q + (r + 1) % 2;
      glBegin(GL_QUADS);
      glTexCoord2f(1, 0);
      vertex(part10_sphere(a, 2 * r));
      glTexCoord2f(1, 1);
      vertex(part10_sphere(a, 2 * r + 1));
      glTexCoord2f(0, 1);
      vertex(part10_sphere(a + 1, 2 * r + 1));
      glTexCoord2f(0, 0);
      vertex(part10_sphere(a + 1, 2 * r));
      glEnd();
    }
}

void lattice(float green, float width) {
  glColor3f(0, green, 0);
  // The width has to be set before glBegin, since GL rejects glLineWidth between glBegin and
  // glEnd.
  part_line_width(width);
  glBegin(GL_LINES);
  // Each node draws one line to r + 1 and one to q + 1, so the lattice reaches column 11 and row 7
  // and takes in the corners of the posters.
  for (int q = -2; q <= 10; q++)
    for (int r = 2; r <= 6; r++) {
      vertex(part10_sphere(q, r));
      vertex(part10_sphere(q, r + 1));
      vertex(part10_sphere(q, r));
      vertex(part10_sphere(q + 1, r));
    }
  glEnd();
}

// One cube's six faces, inside glBegin(GL_QUADS).
void cube(const PartCube& c) {
  const float X = c.corner.x, Y = c.corner.y, Z = c.corner.z, s = c.size;
  // Each row is a face: its normal for the lighting, then four corners in order around the edge,
  // as GL_QUADS needs.
  const float faces[6][3 + 12] = {
      {0, 0, -1, X, Y, Z, X + s, Y, Z, X + s, Y + s, Z, X, Y + s, Z},
      {0, 0, 1, X, Y, Z + s, X + s, Y, Z + s, X + s, Y + s, Z + s, X, Y + s, Z + s},
      {0, -1, 0, X, Y, Z, X + s, Y, Z, X + s, Y, Z + s, X, Y, Z + s},
      {0, 1, 0, X, Y + s, Z, X + s, Y + s, Z, X + s, Y + s, Z + s, X, Y + s, Z + s},
      {-1, 0, 0, X, Y, Z, X, Y + s, Z, X, Y + s, Z + s, X, Y, Z + s},
      {1, 0, 0, X + s, Y, Z, X + s, Y + s, Z, X + s, Y + s, Z + s, X + s, Y, Z + s},
  };
  const float tc[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& f : faces) {
    glNormal3f(f[0], f[1], f[2]);
    for (int k = 0; k < 4; k++) {
      glTexCoord2f(tc[k][0], tc[k][1]);
      glVertex3f(f[3 + 3 * k], f[4 + 3 * k], f[5 + 3 * k]);
    }
  }
}
} // namespace

void part_routine_10(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float t = part_time(e, p1);
  ife_draw(part6pre_layers, t);
  // Set before the render, because the posters, lattice and cubes load no camera of their own and
  // draw with the matrices it leaves.
  part6_scene.camerafar = 100000;
  vtl_render(part6_scene, t);

  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  // Posters and lattice write no depth, so they cannot hide the cubes drawn after them.
  glDepthMask(GL_FALSE);
  glColor3f(0.4f, 0.5f, 0.4f);
  posters(e);
  glDisable(GL_TEXTURE_2D);
  part_clip_to_picture();
  // The wide dim pass goes first and the narrow brighter one over it, so that lines are brightest
  // along their middle.
  lattice(0.1f, 3);
  lattice(0.2f, 1);
  part_clip_end();

  glEnable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1, 1, 1);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  // GL applies these calls to a vertex last to first: pivot to the origin, spin about z, tilt by
  // 30 degrees about x, then back. The spin follows sync_time, not e, with a full turn every 10800
  // units.
  glTranslatef(0, -200, 150);
  glRotatef(30, 1, 0, 0);
  glRotatef(static_cast<float>(frame.sync_time / 30.0), 0, 0, 1);
  glTranslatef(0, 200, -150);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, kockaoldal_texture);
  // The cubes need depth writes to cover one another, and a later depth clear would do nothing
  // with the mask still off.
  glDepthMask(GL_TRUE);

  TCube cubes[5][5][5];
  // The table is constant and each cube's pose follows from e alone, so a seek in either direction
  // shows the right state.
  part10_cube_table(cubes);
  static const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  // Each cube's diffuse material is white at its own opacity: given as its
  // colour, so that all cubes are one draw.
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  // Enabled only after glColorMaterial has chosen diffuse: GL's default mode also tracks ambient
  // and would overwrite the ambient just set.
  glEnable(GL_COLOR_MATERIAL);
  glBegin(GL_QUADS);
  for (int z = -2; z <= 2; z++)
    for (int y = -2; y <= 2; y++)
      for (int x = -2; x <= 2; x++) {
        PartCube c = part10_cube(cubes[x + 2][y + 2][z + 2], x, y, z, e);
        glColor4f(1, 1, 1, c.alpha);
        cube(c);
      }
  glEnd();
  glDisable(GL_COLOR_MATERIAL);
  // The last cube leaves its own opacity in the current colour, so it is reset before the layers
  // are drawn.
  glColor3f(1, 1, 1);

  ife_draw(part6post_layers, t);
  // With d = 4000 and k0 = 1, line j types from e = 4000 j to 4000 (j + 1): the first starts at
  // 4000 and the 18th is complete at 76000.
  part_text_block(frame, text_posters, 18, poster_text_y, e, 4000, 1, 0.9f, -0.98f);
  ife_draw(flash_layers, t);
  part_frame_overlay();
}
