// Pictures: the offscreen target frames are drawn into and the read-back of
// a frame as the screen shows it (formats/picture_file writes them).
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

bool gl_offscreen_create(GLOffscreen& t, int w, int h) {
  t = GLOffscreen{};
  if (!ext::glGenFramebuffers || !ext::glGenRenderbuffers || w <= 0 || h <= 0) return false;
  ext::glGenFramebuffers(1, &t.fbo);
  ext::glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  ext::glGenRenderbuffers(1, &t.color);
  ext::glBindRenderbuffer(GL_RENDERBUFFER, t.color);
  ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
  ext::glGenRenderbuffers(1, &t.depth);
  ext::glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  ext::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  ext::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  t.width = w;
  t.height = h;
  if (ext::glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  gl_offscreen_free(t);
  return false;
}

void gl_offscreen_free(GLOffscreen& t) {
  if (t.fbo) {
    ext::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ext::glDeleteFramebuffers(1, &t.fbo);
  }
  if (t.color) ext::glDeleteRenderbuffers(1, &t.color);
  if (t.depth) ext::glDeleteRenderbuffers(1, &t.depth);
  t = GLOffscreen{};
}

void gl_offscreen_halve(const GLOffscreen& from, const GLOffscreen& to) {
  ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, from.fbo);
  ext::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.fbo);
  // The scissor would cut the copy short.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  // Halving with linear filtering samples each target pixel at the corner
  // its four source pixels share: equal weights, a box filter.
  ext::glBlitFramebuffer(0, 0, from.width, from.height, 0, 0, to.width, to.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  ext::glBindFramebuffer(GL_READ_FRAMEBUFFER, to.fbo);
  ext::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, from.fbo);
}

void gl_read_picture(int w, int h, std::vector<uint8_t>& picture) {
  const size_t row = static_cast<size_t>(w) * 4;
  // Kept between calls: capture reads every frame of a video.
  static thread_local std::vector<uint8_t> px;
  px.resize(row * h);
  picture.resize(row * h);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL's rows run bottom up, a picture's top down.
  for (int y = 0; y < h; y++) std::memcpy(&picture[y * row], &px[(h - 1 - y) * row], row);
  // Opaque, as the screen shows it: the alpha is what blending left there.
  for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
}

void gl_aspect_viewport(int w, int h, int& x, int& y, int& vw, int& vh) {
  if (static_cast<int64_t>(w) * 3 >= static_cast<int64_t>(h) * 4) {
    vh = h;
    vw = static_cast<int>((static_cast<int64_t>(h) * 4 + 1) / 3);
    if (vw > w) vw = w;
  } else {
    vw = w;
    vh = static_cast<int>((static_cast<int64_t>(w) * 3 + 2) / 4);
    if (vh > h) vh = h;
  }
  x = (w - vw) / 2;
  y = (h - vh) / 2;
}
