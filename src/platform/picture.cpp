// Pictures and sound to files: the offscreen target frames are drawn into,
// the read-back of a frame as the screen shows it, the PNG and WAV writers.
#include "platform/platform.h"

#include <stb_image_write.h>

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

bool picture_write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * h * 4) return false;
  return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

namespace {
void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_u16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
} // namespace

bool sound_write_wav(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate,
                     std::string& error) {
  const uint64_t data_bytes = pcm.size() * 2;
  if (channels < 1 || channels > 0xffff || rate < 1 || data_bytes > 0xFFFFFFFFull - 36) {
    error = "too large or no channels";
    return false;
  }
  // Written under a temporary name and renamed: a failed write never leaves
  // half a file under the name asked for.
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    error = "cannot open \"" + tmp + "\"";
    return false;
  }
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, static_cast<uint32_t>(36 + data_bytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1); // PCM
  put_u16(h + 22, static_cast<uint16_t>(channels));
  put_u32(h + 24, static_cast<uint32_t>(rate));
  put_u32(h + 28, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2);
  put_u16(h + 32, static_cast<uint16_t>(channels * 2));
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, static_cast<uint32_t>(data_bytes));
  std::fwrite(h, 1, sizeof h, f);
  std::vector<unsigned char> le(pcm.size() * 2);
  for (size_t i = 0; i < pcm.size(); ++i) put_u16(&le[2 * i], static_cast<uint16_t>(pcm[i]));
  std::fwrite(le.data(), 1, le.size(), f);
  const bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    error = "cannot write \"" + path + "\"";
    return false;
  }
  return true;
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
