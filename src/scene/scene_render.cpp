// The scene renderer: camera, lights, and the objects in passes, each with
// its material's blend, depth and alpha state, from its GL buffer objects.
#include "scene/scene.h"

#include "platform/platform.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Read at each textured draw. The anisotropy level is stored in the texture object, so clearing
// this flag later does not undo it for textures already drawn with it on.
bool vtl_anisotropy = true;
// Shared by vtl_drawobject and the particle emitters in vtl_spawnparticles, so one value shifts
// meshes and new particles.
VTL_VECTOR vtl_offset{};

void vtl_clear() {
  glClearColor(0, 0, 0, 0);
  // The depth buffer is cleared only while the depth mask is on; vtl_render and vtl_particles turn
  // it back on before they return for this reason.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClear(GL_STENCIL_BUFFER_BIT);
}

namespace {

void set_depthtest(uint8_t depthtest) {
  switch (depthtest) {
  case VTL_DEPTH_TEST_AND_WRITE: glDepthMask(GL_TRUE); glEnable(GL_DEPTH_TEST); break;
  case VTL_DEPTH_TEST_ONLY: glDepthMask(GL_FALSE); glEnable(GL_DEPTH_TEST); break;
  case VTL_DEPTH_WRITE_ONLY: glDepthMask(GL_TRUE); glDisable(GL_DEPTH_TEST); break;
  case VTL_DEPTH_OFF: glDepthMask(GL_FALSE); glDisable(GL_DEPTH_TEST); break;
  default: break; // the previous object's depth use stays
  }
}

// Starts from GL_LESS so that, unlike the depth use above, nothing carries over from the previous
// object, including the GL_LEQUAL an environment pass leaves.
void set_depthfunc(uint8_t depthfunc) {
  glDepthFunc(GL_LESS);
  switch (depthfunc) {
  case 1: glDepthFunc(GL_LEQUAL); break;
  case 2: glDepthFunc(GL_EQUAL); break;
  case 3: glDepthFunc(GL_GREATER); break;
  case 4: glDepthFunc(GL_GEQUAL); break;
  default: break; // 0 and every other value: GL_LESS
  }
}

// The GL reads four floats for a material or light colour, so the three-part colour gets an alpha
// of 1.
void rgb1(const VTL_RGB& c, GLfloat out[4]) {
  out[0] = c.red;
  out[1] = c.green;
  out[2] = c.blue;
  out[3] = 1.0f;
}

// An object can be drawn only with a material in the table and its buffers.
bool drawable(const VTL_SCENE& scene, const VTL_OBJECT& o) {
  return scene.materials && o.material >= 0 && o.material < scene.materialcount && o.vertexbuffer != 0 &&
         o.indexbuffer != 0;
}

// Each gl*Pointer call captures the buffer bound at that moment, so every bind must directly
// precede its pointer call. The null pointers are offset 0 in that buffer, and the strides are
// three or two 4-byte floats.
void set_arrays(const VTL_OBJECT& o, bool texcoords) {
  glEnableClientState(GL_VERTEX_ARRAY);
  ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(o.vertexbuffer));
  glVertexPointer(3, GL_FLOAT, 12, nullptr);
  if (o.hasnormals) {
    glEnableClientState(GL_NORMAL_ARRAY);
    ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(o.normalbuffer));
    glNormalPointer(GL_FLOAT, 12, nullptr);
  }
  if (texcoords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    ext::glBindBufferARB(GL_ARRAY_BUFFER_ARB, static_cast<GLuint>(o.uvbuffer));
    glTexCoordPointer(2, GL_FLOAT, 8, nullptr);
  }
}

void draw_triangles(const VTL_OBJECT& o) {
  ext::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLuint>(o.indexbuffer));
  // Each face is three 32-bit indices, the 12 bytes per face uploaded by vtl_preparescene: 10
  // faces draw 30 indices.
  glDrawElements(GL_TRIANGLES, o.facecount * 3, GL_UNSIGNED_INT, nullptr);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (o.hasnormals) glDisableClientState(GL_NORMAL_ARRAY);
  // Tests hasuv, not whether set_arrays was asked for coordinates; disabling an array that was
  // never enabled does no harm.
  if (o.hasuv) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

} // namespace

// Draws one object, plus a second pass over it for an environment map. Blend, depth and alpha
// state must already be set by the caller, as vtl_render does.
void vtl_drawobject(VTL_SCENE& scene, int32_t index, float t) {
  if (!scene.objects || index < 0 || index >= scene.objectcount) return;
  VTL_OBJECT& o = scene.objects[index];
  if (!drawable(scene, o)) return;
  const VTL_MATERIAL& m = scene.materials[o.material];

  // 1. Fog
  if (o.fogenabled) {
    glEnable(GL_FOG);
    if (o.fogmode == 0) glFogi(GL_FOG_MODE, GL_LINEAR);
    else if (o.fogmode == 1) glFogi(GL_FOG_MODE, GL_EXP);
    else if (o.fogmode == 2) glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, o.fogparam.density);
    glFogf(GL_FOG_START, o.fogparam.start);
    glFogf(GL_FOG_END, o.fogparam.end);
    GLfloat fc[4] = {o.fogcolor.red, o.fogcolor.green, o.fogcolor.blue, o.fogcolor.alpha};
    glFogfv(GL_FOG_COLOR, fc);
  } else {
    glDisable(GL_FOG);
  }

  // 2. Transform: track position, turn about the pivot, then the offsets.
  glMatrixMode(GL_MODELVIEW);
  // Matched by the pop at the end, which must also be reached when the distance test rejects the
  // object.
  glPushMatrix();
  if (o.positioncount != 0) {
    VTL_VECTOR p = vtl_evalobjectpos(scene, index, t);
    glTranslatef(p.x, p.y, p.z);
  }
  glTranslatef(o.pivot.x, o.pivot.y, o.pivot.z);
  glRotatef(o.rotation.x, 1, 0, 0);
  glRotatef(o.rotation.y, 0, 1, 0);
  glRotatef(o.rotation.z, 0, 0, 1);
  glTranslatef(-o.pivot.x, -o.pivot.y, -o.pivot.z);
  // The GL applies the last translation to the vertices first, so both offsets are turned with the
  // object: with rotation.z at 90, an offset of (1, 0, 0) moves it by (0, 1, 0).
  glTranslatef(vtl_offset.x, vtl_offset.y, vtl_offset.z);
  glTranslatef(o.offset.x, o.offset.y, o.offset.z);

  // 3. Camera distance, from the stored pivot.
  double dx = static_cast<double>(vtl_eye.x) - o.pivot.x, dy = static_cast<double>(vtl_eye.y) - o.pivot.y,
         dz = static_cast<double>(vtl_eye.z) - o.pivot.z;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Mode 0 ignores distance, and mode 1 includes the limit itself: with a drawdistance of 100, d =
  // 100 still draws. Any other mode draws nothing.
  bool draw = o.distancemode == 0 || (o.distancemode == 1 && static_cast<double>(scene.drawdistance) >= d);

  if (draw) {
    // 4. Culling
    if (o.backfacecull) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
    } else {
      glDisable(GL_CULL_FACE);
    }
    // 5. Lighting
    if (m.receivelight) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
    // 6. Texture
    if (m.textured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m.texturehandle));
      // Not on a software rasterizer, where it stalls whole frames.
      if (vtl_anisotropy && !gl_ext.software) {
        GLfloat maxaniso = 0;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxaniso);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxaniso);
      }
      // Wrapping belongs to the texture object, so it is set at every draw in case another
      // material uses the same texture with a different wrap.
      GLint wrap = m.texturewrap == VTL_WRAP_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    // 7. Material
    GLfloat c[4];
    rgb1(m.ambient, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
    rgb1(m.diffuse, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
    rgb1(m.specular, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
    glShadeModel(GL_SMOOTH);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, m.shine);
    // 8. Texture matrix: tiling and scroll
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Scroll is added before tiling multiplies: u becomes utile * (u + t * scroll). With utile 4,
    // u 0.5, scroll 0.1 and t 2 that is 4 * 0.7 = 2.8, so denser tiling also scrolls faster.
    glScalef(m.utile, m.vtile, 1);
    glTranslatef(t * o.texturescroll.x, t * o.texturescroll.y, t * o.texturescroll.z);
    // 9. Arrays
    set_arrays(o, o.hasuv && m.textured);
    // 10. Colour
    glColor4f(m.ambient.red, m.ambient.green, m.ambient.blue, m.constantalpha);
    // 11. Draw
    draw_triangles(o);
    // 12. Environment pass
    if (m.envmap) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m.envmaphandle));
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      // The same geometry is drawn again, so only pixels whose stored depth matches this surface
      // take the reflection. This relies on the first draw having written depth.
      glDepthFunc(GL_EQUAL);
      glEnable(GL_BLEND);
      if (m.envmapblend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      else glBlendFunc(GL_ONE, GL_ONE);
      glColor4f(m.envmapcolor.red, m.envmapcolor.green, m.envmapcolor.blue, m.envmapalpha);
      // Sphere mapping generates the coordinates, so the object's own are left out. The texture
      // matrix set above still applies to the generated ones.
      set_arrays(o, false);
      draw_triangles(o);
      glDepthFunc(GL_LEQUAL);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      // Blending ends up off here, so a following object whose blend value keeps the previous
      // state inherits that.
      glDisable(GL_BLEND);
    }
  }
  // 13.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glDisable(GL_FOG);
}

void vtl_setlights(const VTL_VIEW& view) {
  for (int32_t i = 0; i < VTL_LIGHTS; i++) {
    const VTL_VIEWLIGHT& l = view.lights[i];
    GLenum id = GL_LIGHT0 + i;
    if (!l.enabled) {
      glDisable(id);
      continue;
    }
    glEnable(id);
    glLightfv(id, GL_AMBIENT, l.ambient);
    glLightfv(id, GL_DIFFUSE, l.diffuse);
    glLightfv(id, GL_SPECULAR, l.specular);
    glLightf(id, GL_SPOT_CUTOFF, 180);
    // The GL transforms the position by the modelview matrix current at this call, so the camera
    // matrix must be loaded first.
    glLightfv(id, GL_POSITION, l.position);
  }
}

VTL_VIEW vtl_render(VTL_SCENE& scene, float t) {
  VTL_VIEW view;
  if (scene.camerapositioncount <= 0 || scene.cameratargetcount <= 0 || !scene.camerapositions ||
      !scene.cameratargets) {
    // Without both tracks there is no camera to look through: nothing is drawn.
    sys_log("ZIVURARO: Scene not renderable without camera animation target and position track");
    view.eye = vtl_eye;
    view.target = vtl_target;
    return view;
  }
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The field of view is held in radians, while gluPerspective takes degrees: 0.7854 becomes 45.
  gluPerspective(scene.camerafov * 180 / M_PI, 4.0 / 3.0, scene.cameranear, scene.camerafar);

  // Must precede the look-at, the returned view and the distance test in vtl_drawobject, which all
  // read vtl_eye.
  vtl_evalcamera(scene, t);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Z is up, so a camera looking straight along z has no defined roll.
  gluLookAt(vtl_eye.x, vtl_eye.y, vtl_eye.z, vtl_target.x, vtl_target.y, vtl_target.z, 0, 0, 1);
  view.drawn = true;
  view.eye = vtl_eye;
  view.target = vtl_target;

  for (int32_t i = 0; i < VTL_LIGHTS; i++) {
    const VTL_LIGHT& l = scene.lights[i];
    VTL_VIEWLIGHT& v = view.lights[i];
    if (!l.enabled) continue;
    v.enabled = true;
    rgb1(l.ambient, v.ambient);
    rgb1(l.diffuse, v.diffuse);
    rgb1(l.specular, v.specular);
    VTL_VECTOR p = l.positioncount > 0 ? vtl_evallightpos(scene, i, t) : l.pos;
    v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z, v.position[3] = 1.0f;
  }
  vtl_setlights(view);

  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_LIGHTING);
  glColor3f(1, 1, 1);

  // Passes 0..maxpassno in order. Only the pass numbers that objects carry
  // are visited, so a huge passno from a file costs nothing; the draw order
  // is that of counting through every pass.
  int64_t pass = 0;
  while (scene.objects && pass <= scene.maxpassno) {
    int64_t next = std::numeric_limits<int64_t>::max();
    for (int32_t i = 0; i < scene.objectcount; i++) {
      int32_t p = scene.objects[i].passno;
      // Finds the lowest pass number not yet visited: objects in passes 0, 3 and 1000000 take
      // three rounds. Negative numbers never match, so those objects are not drawn.
      if (p >= pass && p < next) next = p;
    }
    if (next > scene.maxpassno) break;
    for (int32_t i = 0; i < scene.objectcount; i++) {
      VTL_OBJECT& o = scene.objects[i];
      // Skipped before any state is set, so an undrawn object cannot change what the next one
      // inherits. Within a pass, objects draw in array order.
      if (!o.visible || o.passno != next || !drawable(scene, o)) continue;
      const VTL_MATERIAL& m = scene.materials[o.material];
      if (m.alphatest != 0) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, m.alphatest);
      } else {
        glDisable(GL_ALPHA_TEST);
      }
      gl_set_blend(m.blend); // 5..255: the previous object's blending stays
      set_depthtest(m.depthtest);
      set_depthfunc(m.depthfunc);
      vtl_drawobject(scene, i, t);
    }
    // 64 bits wide, so adding 1 to the largest 32-bit passno cannot overflow and the loop ends.
    pass = next + 1;
  }

  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_TRUE);
  return view;
}
