// The layer renderer: per layer, the keys around the time, eased values and
// one quad in the 1024 x 768 layer screen.
#include "interface/interface.h"

#include "platform/platform.h"

#include <cmath>
#include <cstring>

float ife_ease(int32_t type, long double fraction, float to, float from) {
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double a = from, b = to, f = fraction;
  switch (type) {
  case 0: return static_cast<float>(a + (b - a) * f);
  case 1: return static_cast<float>(a + (b - a) * sinl(f * pi / 2.0L));
  case 2: return static_cast<float>(a + (b - a) * (1.0L - sinl(pi / 2.0L + f * pi / 2.0L)));
  default: return from; // undefined types hold the value of the key before
  }
}

namespace {

// g: last key at or before t (else 0); h: first key at or after t (else the
// last); the fraction between them, 0 when they coincide or share a time.
void key_span(const ife_layer& l, float t, int32_t& g, int32_t& h, long double& fraction) {
  const int32_t n = l.keyCount;
  g = 0;
  for (int32_t i = 0; i < n; i++)
    if (static_cast<long double>(l.keys[i].time) <= t) g = i;
  h = n - 1;
  for (int32_t i = n - 1; i >= 0; i--)
    if (static_cast<long double>(l.keys[i].time) >= t) h = i;
  // int64: two extreme key times must not overflow their difference
  int64_t span = static_cast<int64_t>(l.keys[h].time) - l.keys[g].time;
  if (g == h || span == 0)
    fraction = 0;
  else
    fraction = (static_cast<long double>(t) - l.keys[g].time) / static_cast<long double>(span);
}

// True when the layer's quad cannot change what is drawn, colour or alpha:
// no area, or fully transparent with nothing to add under its blending.
bool adds_nothing(int32_t blend, float width, float height, float red, float green, float blue, float alpha) {
  if (width == 0 || height == 0) return true;
  if (alpha != 0) return false;
  const bool black = red == 0 && green == 0 && blue == 0;
  switch (blend) {
  case BLEND_ADD: return black;    // adds the colour and the alpha
  case BLEND_ALPHA: return true;   // source alpha: weighs nothing
  case BLEND_COLOUR: return black; // source colour: weighs nothing
  default: return false;
  }
}

} // namespace

void ife_draw(const ife_interface& set, float time) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  for (int32_t i = 0; i < set.layerCount && set.layers; i++) {
    const ife_layer& l = set.layers[i];
    if (l.keyCount <= 0 || !l.keys) continue; // nothing to draw from

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, 1024, 0, 768);

    gl_set_blend(l.blend); // 5..255: the blend state in force stays

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(l.texture));

    int32_t g, h;
    long double f;
    key_span(l, time, g, h, f);
    const ife_keys& a = l.keys[g];
    const ife_keys& b = l.keys[h];
    const int32_t e = a.ease;
    float angle = ife_ease(e, f, b.angle, a.angle);
    float x = ife_ease(e, f, b.x, a.x);
    float y = ife_ease(e, f, b.y, a.y);
    float width = ife_ease(e, f, b.width, a.width);
    float height = ife_ease(e, f, b.height, a.height);
    float red = ife_ease(e, f, b.red, a.red);
    float green = ife_ease(e, f, b.green, a.green);
    float blue = ife_ease(e, f, b.blue, a.blue);
    float alpha = ife_ease(e, f, b.alpha, a.alpha);

    glColor4f(red / 255, green / 255, blue / 255, alpha / 255);
    glTranslatef(x, y, 0);
    glRotatef(angle, 0, 0, 1);
    if (std::strcmp(l.image, "white.tga") == 0) glDisable(GL_TEXTURE_2D);

    // The state above is still set, as later layers and the caller see it.
    if (adds_nothing(l.blend, width, height, red, green, blue, alpha)) continue;
    const float w = width / 2, v = height / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(1, 0);
    glVertex2f(w, v);
    glTexCoord2f(1, 1);
    glVertex2f(w, -v);
    glTexCoord2f(0, 1);
    glVertex2f(-w, -v);
    glTexCoord2f(0, 0);
    glVertex2f(-w, v);
    glEnd();
  }

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
