// Scene preparation (ease vectors, resets, highest pass, GL buffer objects)
// and the scene texture load.
#include "scene/scene.h"

#include "platform/platform.h"
#include "textures/textures.h"

#include <cstdlib>
#include <string>

void vtl_easevectors(const VTL_KEYVECTOR* keys, int32_t n, VTL_VECTOR* ease) {
  if (n <= 0) return;
  // A one-key track has no neighbour to take a difference from; its ease
  // vector is never used, so it is simply zero.
  if (n == 1) {
    ease[0] = {};
    return;
  }
  auto sixth = [](const VTL_KEYVECTOR& a, const VTL_KEYVECTOR& b) {
    return VTL_VECTOR{static_cast<float>((static_cast<long double>(a.x) - b.x) / 6.0L),
                      static_cast<float>((static_cast<long double>(a.y) - b.y) / 6.0L),
                      static_cast<float>((static_cast<long double>(a.z) - b.z) / 6.0L)};
  };
  ease[0] = sixth(keys[1], keys[0]);
  ease[n - 1] = sixth(keys[n - 1], keys[n - 2]);
  for (int32_t i = 1; i <= n - 2; i++) ease[i] = sixth(keys[i + 1], keys[i - 1]);
}

void vtl_preparedata(VTL_SCENE& scene) {
  if (scene.camerapositioncount > 0 && scene.cameratargetcount > 0 && scene.camerapositions && scene.cameratargets) {
    // Plain calloc, not among the labelled blocks of the memory report; the
    // ease tables are freed with the scene.
    scene.camerapositionease =
        static_cast<VTL_VECTOR*>(std::calloc(static_cast<size_t>(scene.camerapositioncount), sizeof(VTL_VECTOR)));
    scene.cameratargetease =
        static_cast<VTL_VECTOR*>(std::calloc(static_cast<size_t>(scene.cameratargetcount), sizeof(VTL_VECTOR)));
    if (scene.camerapositionease)
      vtl_easevectors(scene.camerapositions, scene.camerapositioncount, scene.camerapositionease);
    if (scene.cameratargetease) vtl_easevectors(scene.cameratargets, scene.cameratargetcount, scene.cameratargetease);
  }
  scene.maxpassno = 0;
  for (int32_t i = 0; scene.objects && i < scene.objectcount; i++) {
    VTL_OBJECT& o = scene.objects[i];
    o.offset = {};
    o.rotation = {};
    if (o.passno > scene.maxpassno) scene.maxpassno = o.passno;
  }
}

namespace {

bool material_textured(const VTL_SCENE& scene, int32_t m) {
  return scene.materials && m >= 0 && m < scene.materialcount && scene.materials[m].textured;
}

// Generates a buffer name, binds it and uploads bytes when there are any.
int32_t make_buffer(GLenum target, const void* data, size_t bytes, bool upload) {
  GLuint name = 0;
  ext::glGenBuffersARB(1, &name);
  ext::glBindBufferARB(target, name);
  if (upload && data) ext::glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data, GL_STATIC_DRAW_ARB);
  return static_cast<int32_t>(name);
}

} // namespace

void vtl_preparescene(VTL_SCENE& scene) {
  vtl_preparedata(scene);
  if (!ext::glGenBuffersARB || !ext::glBindBufferARB || !ext::glBufferDataARB) {
    sys_log("[vtl] GL_ARB_vertex_buffer_object is missing: the objects of " + vtl_str(scene.name) +
            " get no buffers and are not drawn");
    return;
  }
  for (int32_t i = 0; scene.objects && i < scene.objectcount; i++) {
    VTL_OBJECT& o = scene.objects[i];
    size_t nv = static_cast<size_t>(o.vertexcount > 0 ? o.vertexcount : 0);
    size_t nf = static_cast<size_t>(o.facecount > 0 ? o.facecount : 0);
    o.vertexbuffer = make_buffer(GL_ARRAY_BUFFER_ARB, o.vertices, nv * 12, nv > 0);
    o.indexbuffer = make_buffer(GL_ELEMENT_ARRAY_BUFFER_ARB, o.faces, nf * 12, nf > 0);
    o.normalbuffer = make_buffer(GL_ARRAY_BUFFER_ARB, o.normals, nv * 12, o.hasnormals);
    o.uvbuffer = make_buffer(GL_ARRAY_BUFFER_ARB, o.uvs, nv * 8, o.hasuv && material_textured(scene, o.material));
  }
}

void vtl_loadscenetextures(VTL_SCENE& scene, const char* folder) {
  std::string base = std::string(folder) + "/";
  for (int32_t i = 0; scene.materials && i < scene.materialcount; i++) {
    VTL_MATERIAL& m = scene.materials[i];
    if (m.textured) {
      std::string name = vtl_str(m.texturename);
      // No frame-buffer texture exists here: such a material draws untextured.
      if (name == "$framebuffer$.jpg") m.texturehandle = 0;
      else m.texturehandle = tm_load((base + name).c_str(), m.magtype);
    }
    if (m.envmap) m.envmaphandle = tm_load((base + vtl_str(m.envmaptexture)).c_str(), 3);
  }
  for (int32_t i = 0; scene.objects && i < scene.objectcount; i++) {
    VTL_PARTICLEDATA& p = scene.objects[i].particledata;
    if (p.particleenabled && p.particletexture.len > 0)
      p.particlehandle = tm_load((base + vtl_str(p.particletexture)).c_str(), 3);
  }
}
