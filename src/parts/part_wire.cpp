// Ids 8 and 9: the part4 city, first as glowing edges lit within a radius of
// the camera, then solid with the particle burst.
#include "parts/part_common.h"
#include "parts/part_wire.h"
#include "parts/font.h"
#include "parts/text.h"

#include <cmath>
#include <vector>

// Id 8, over the wire city: the competitions, one line every 7000.
const char* const text_wire[11] = {
    "the competitions",
    "pc demo, max 64 megabytes",
    "pc intro, 64 kilobytes",
    "pc intro, 4 kilobytes",
    "oldschool demo, any machine",
    "wild demo, anything goes",
    "executable music, 32 kb",
    "tracked and streamed music",
    "pixel and rendered graphics",
    "photo and fast compos",
    "prizes for the top three!",
};

// Id 9: the same list, standing complete. The very lines of id 8, so the
// list keeps its layout when the city turns solid.
const char* const (&text_wire_solid)[11] = text_wire;

// The arithmetic of part_wire.h.
float part8_u(float e, float param1) { return part_clamp_u(static_cast<double>(e) / param1); }

float part8_radius(float u) {
  if (u < 800) return 100;
  return static_cast<float>(std::sin((u - 800.0) * PART_PI / 400) * 1100 + 100);
}

float part8_fade(float d, float radius) {
  float g = static_cast<float>(1 - static_cast<double>(d) / radius);
  return g < 0 ? 0 : g;
}

float part9_q(float e) {
  float q = static_cast<float>(static_cast<double>(e) / 16);
  return q > 90 ? 90 : q;
}

bool part9_burst(float e) { return part9_q(e) == 90; }

namespace {
const float wire_text_y[11] = {-0.04f, -0.11f, -0.18f, -0.25f, -0.32f, -0.39f, -0.46f, -0.53f, -0.60f, -0.67f, -0.74f};

// Brightness of every vertex of every object, by its distance from the eye.
// Vertex positions are used as stored, without the object's transform.
void vertex_fades(VTL_SCENE& scene, const VTL_VECTOR& camera, float radius, std::vector<std::vector<float>>& fades) {
  fades.resize(scene.objects ? static_cast<size_t>(scene.objectcount) : 0);
  PartVec eye = {camera.x, camera.y, camera.z};
  for (size_t i = 0; i < fades.size(); i++) {
    const VTL_OBJECT& o = scene.objects[i];
    std::vector<float>& f = fades[i];
    f.clear();
    if (!o.vertices || o.vertexcount <= 0) continue;
    f.resize(static_cast<size_t>(o.vertexcount));
    for (int32_t v = 0; v < o.vertexcount; v++) {
      const VTL_VECTOR& p = o.vertices[v];
      f[v] = part8_fade(part_distance(eye, {p.x, p.y, p.z}), radius);
    }
  }
}

// Every face edge as a line, both ends with their vertex's brightness, and
// the colours of the two passes: the glow (blue only) and the edges. A line
// black at both ends adds nothing under additive blending and is left out;
// last is the brightness of the last end of all, lines left out or not.
struct EdgeArrays {
  std::vector<float> pos, glow, white;
  float last = 0;
  bool any = false;
};

void edge_arrays(const VTL_SCENE& scene, const std::vector<std::vector<float>>& fades, EdgeArrays& a) {
  a.pos.clear();
  a.glow.clear();
  a.white.clear();
  a.any = false;
  for (size_t i = 0; i < fades.size(); i++) {
    const VTL_OBJECT& o = scene.objects[i];
    const std::vector<float>& f = fades[i];
    if (!o.faces || f.empty()) continue;
    const int32_t n = o.vertexcount;
    for (int32_t k = 0; k < o.facecount; k++) {
      const int32_t c[3] = {o.faces[k].a, o.faces[k].b, o.faces[k].c};
      // A face that points outside its vertices draws nothing.
      if (c[0] < 0 || c[0] >= n || c[1] < 0 || c[1] >= n || c[2] < 0 || c[2] >= n) continue;
      a.any = true;
      a.last = f[c[0]];
      for (int side = 0; side < 3; side++) {
        if (f[c[side]] == 0 && f[c[(side + 1) % 3]] == 0) continue;
        for (int end = 0; end < 2; end++) {
          int32_t v = c[(side + end) % 3];
          float g = f[v];
          const VTL_VECTOR& p = o.vertices[v];
          a.pos.insert(a.pos.end(), {p.x, p.y, p.z});
          a.glow.insert(a.glow.end(), {0, 0, g});
          a.white.insert(a.white.end(), {g, g, g});
        }
      }
    }
  }
}

// One draw of every edge, in the given colours; blue: the glow pass.
void edges(const EdgeArrays& a, const std::vector<float>& colors, bool blue) {
  if (!a.any) return;
  if (!a.pos.empty()) {
    if (ext::glBindBufferARB) ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0); // arrays from memory
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, a.pos.data());
    glColorPointer(3, GL_FLOAT, 0, colors.data());
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(a.pos.size() / 3));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  // The colour the last end leaves current (a colour array leaves it unset).
  glColor3f(blue ? 0 : a.last, blue ? 0 : a.last, a.last);
}
} // namespace

void part_routine_8(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float t = part_time(e, p1);
  float radius = part8_radius(part8_u(e, p1));
  ife_draw(part4grid_layers, 300);
  // Rendered with every object hidden: camera and lights only.
  for (int32_t i = 0; VTL_OBJECT* o = part_object(part4_scene, i); i++) o->visible = 0;
  VTL_VIEW view = vtl_render(part4_scene, t);

  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  static std::vector<std::vector<float>> fades;
  vertex_fades(part4_scene, view.eye, radius, fades);
  static EdgeArrays lines;
  edge_arrays(part4_scene, fades, lines);
  part_clip_to_picture();
  part_line_width(8);
  edges(lines, lines.glow, true);
  part_line_width(2);
  edges(lines, lines.white, false);
  part_clip_end();

  ife_draw(part4_layers, t);
  part_text_block(frame, text_wire, 11, wire_text_y, e, 7000, 1, 0.9f, -0.98f);
  part_frame_overlay();
}

void part_routine_9(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float t = part_time(e, p1);
  ife_draw(part4grid_layers, 300);
  for (int32_t i = 0; VTL_OBJECT* o = part_object(part4_scene, i); i++) o->visible = 1;
  VTL_OBJECT* burst = part_object(part4_scene, 2);
  if (burst) burst->rotation.x = 0;
  vtl_render(part4_scene, 1000);

  glDisable(GL_LIGHTING);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  if (part9_burst(e)) {
    if (burst) burst->particledata.particleenabled = 1;
    vtl_particles(part4_scene, t);
  } else if (part4_scene.particles) {
    // Before the burst the pool is empty on the way forward; after a seek
    // back it would still hold the sparks of the later frames.
    for (int32_t k = 0; k < part4_scene.particlecount; k++) part4_scene.particles[k].free = 1;
  }
  ife_draw(part4_layers, 1000);
  for (int j = 0; j < 11; j++) font_write(text_wire_solid[j], false, 0.9f, 1, wire_text_y[j], -0.98f);
  ife_draw(flash_layers, t);
  ife_draw(flash_layers, static_cast<float>(950 - static_cast<double>(t)));
  part_frame_overlay();
}
