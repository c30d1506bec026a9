// The elements the part routines share.
#include "parts/part_common.h"

#include "parts/font.h"

// Loops over a scene count i up until null comes back, so the null at objectcount is what ends
// them.
VTL_OBJECT* part_object(VTL_SCENE& scene, int32_t i) {
  if (!scene.objects || i < 0 || i >= scene.objectcount) return nullptr;
  return &scene.objects[i];
}

void part_frame_overlay() { ife_draw(frame_layers, 0); }

void part_particle_setup() {
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDepthFunc(GL_LEQUAL);
}

void part_text_block(const PartFrame& frame, const char* const* lines, int count, const float* ys, float e, float d,
                     float k0,
                     float brightness, float x) {
  // Read once, so the cursors of the whole block blink in step.
  bool blink = part_blink(frame.sync_time);
  // font_write draws nothing for a progress below 0, so lines whose turn has not come stay hidden.
  for (int j = 1; j <= count; j++)
    font_write(lines[j - 1], blink, brightness, part_text_progress(e, d, k0, j), ys[j - 1], x);
}

void part_clip_to_picture() {
  GLint vp[4] = {0, 0, 0, 0};
  // The box is the viewport current at this call, so a viewport set later is not followed.
  glGetIntegerv(GL_VIEWPORT, vp);
  glScissor(vp[0], vp[1], vp[2], vp[3]);
  glEnable(GL_SCISSOR_TEST);
}

void part_clip_end() { glDisable(GL_SCISSOR_TEST); }

float part_pixel_scale = 1;

void part_line_width(float pixels) { glLineWidth(pixels * part_pixel_scale); }
