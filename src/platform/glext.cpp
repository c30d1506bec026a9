// The GL extension check and the extension entry points.
#include "platform/platform.h"

#include <SDL.h>

#include <cstring>
#include <string>

// Finds out what the GL driver offers and gets the functions that are called through pointers.
// gl_extension_setup drives the work: it reads the extension string and the compressed formats,
// has gl_check_extensions turn them into flags and log lines, notes a software renderer and then
// fills the pointers in namespace ext. It asks the current GL context, so one must be current
// before it runs; until then the pointers are null. gl_set_blend stands apart and turns a blend
// code into GL state.
GLExtFlags gl_ext;
void (*wglSwapIntervalEXT)(int interval) = nullptr;

namespace ext {
PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
PFNGLCOMPRESSEDTEXIMAGE2DARBPROC glCompressedTexImage2DARB = nullptr;
PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D = nullptr;
PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers = nullptr;
PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers = nullptr;
PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer = nullptr;
// In the SOLSTARA_GLCORE build these four are set together or all null, so testing one of them is
// enough there.
PFNGLGENQUERIESPROC glGenQueries = nullptr;
PFNGLBEGINQUERYPROC glBeginQuery = nullptr;
PFNGLENDQUERYPROC glEndQuery = nullptr;
PFNGLGETQUERYOBJECTUIVPROC glGetQueryObjectuiv = nullptr;
} // namespace ext

// Makes no GL calls: the result depends on the arguments alone. A null extension string counts as
// empty, so each row is logged as not available. The dxt flags are only set here, never cleared,
// so f should come in with them false.
void gl_check_extensions(const char* extensions, const std::vector<int32_t>& formats, GLExtFlags& f) {
  const char* exts = extensions ? extensions : "";
  sys_log("[gl] --- check extensions:");
  // The row order is the log order, and it also decides the flags that two rows share, since the
  // later row overwrites the earlier. A driver with GL_ARB_texture_compression but without
  // GL_EXT_texture_compression_s3tc ends with compression false; shaders likewise follows
  // GL_ARB_fragment_shader.
  struct Row {
    const char* name;
    bool* flag;
  } rows[] = {
      {"GL_EXT_compiled_vertex_array", &f.compiled_arrays},
      {"GL_EXT_texture_cube_map", &f.cube_maps},
      {"GL_ARB_multitexture", &f.multitexture},
      {"GL_ARB_texture_env_combine", &f.combine},
      {"GL_ARB_texture_env_dot3", &f.dot3},
      {"GL_ARB_texture_compression", &f.compression},
      {"GL_EXT_texture_filter_anisotropic", &f.anisotropic},
      {"GL_ARB_multisample", &f.multisample},
      {"GL_EXT_texture_compression_s3tc", &f.compression},
      {"GL_ARB_shading_language_100", &f.shaders},
      {"GL_ARB_fragment_shader", &f.shaders},
      {"GL_ARB_vertex_shader", &f.vertex_shader},
  };
  for (auto& r : rows) {
    // The line stays open (lf is false) until the last call ends it, giving for example "[gl] -
    // GL_ARB_multisample : not available".
    sys_log(std::string("[gl] - ") + r.name + " : ", false);
    bool found = std::strstr(exts, r.name) != nullptr;
    if (!found) sys_log("not ", false);
    sys_log("available");
    *r.flag = found;
  }
  // Must follow the loop, which settles compression. The count covers the whole list, but only
  // three values are named: 0x83F0, 0x83F3 and one unlisted value log "(3): DXT1 DXT5".
  if (f.compression) {
    std::string line = "[gl]   - supported DXTC modes (" + std::to_string(formats.size()) + "):";
    for (int32_t fmt : formats) {
      if (fmt == 0x83F0) {
        line += " DXT1";
        f.dxt1 = true;
      } else if (fmt == 0x83F2) {
        line += " DXT3";
        f.dxt3 = true;
      } else if (fmt == 0x83F3) {
        line += " DXT5";
        f.dxt5 = true;
      }
    }
    sys_log(line);
  } else {
    sys_log("[gl] DXTC : not available.");
  }
}

// The slot's declared type gives T, so the cast always matches the declaration. A null from SDL is
// stored as it is. A non-null pointer does not prove support, since some systems return an address
// for functions the driver lacks; the extension flags tell that.
template <typename T> static void resolve(T& slot, const char* name) {
  slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

#ifdef SOLSTARA_GLCORE
// The back end's own functions stand in for the driver's.
template <typename T, typename F> static void route(T& slot, F* f) { slot = reinterpret_cast<T>(f); }

void gl_resolve_entry_points() {
  using namespace ext;
  // route casts whatever function it is given, so the compiler does not check that a gc function's
  // parameters match the pointer type. A change to either side has to be made on both.
  route(glGenBuffersARB, gcGenBuffers);
  route(glBindBufferARB, gcBindBuffer);
  route(glBufferDataARB, gcBufferData);
  route(glDeleteBuffersARB, gcDeleteBuffers);
  route(glCompressedTexImage2DARB, gcCompressedTexImage2D);
  route(glGenFramebuffers, gcGenFramebuffers);
  route(glBindFramebuffer, gcBindFramebuffer);
  route(glFramebufferTexture2D, gcFramebufferTexture2D);
  route(glGenRenderbuffers, gcGenRenderbuffers);
  route(glBindRenderbuffer, gcBindRenderbuffer);
  route(glRenderbufferStorage, gcRenderbufferStorage);
  route(glFramebufferRenderbuffer, gcFramebufferRenderbuffer);
  route(glCheckFramebufferStatus, gcCheckFramebufferStatus);
  route(glDeleteFramebuffers, gcDeleteFramebuffers);
  route(glDeleteRenderbuffers, gcDeleteRenderbuffers);
  route(glBlitFramebuffer, gcBlitFramebuffer);
  // GL ES counts no samples (only whether any passed): the benchmark goes
  // without its sample counts there.
  bool queries = glcore_has_sample_queries();
  // Cleared first, so that a second run without sample queries leaves no pointers from the first.
  glGenQueries = nullptr, glBeginQuery = nullptr, glEndQuery = nullptr, glGetQueryObjectuiv = nullptr;
  if (queries) {
    route(glGenQueries, gcGenQueries);
    route(glBeginQuery, gcBeginQuery);
    route(glEndQuery, gcEndQuery);
    route(glGetQueryObjectuiv, gcGetQueryObjectuiv);
  }
}
#else
// The lookups run whatever gl_ext says; a missing extension does not skip its slots.
void gl_resolve_entry_points() {
  using namespace ext;
  resolve(glGenBuffersARB, "glGenBuffersARB");
  resolve(glBindBufferARB, "glBindBufferARB");
  resolve(glBufferDataARB, "glBufferDataARB");
  resolve(glDeleteBuffersARB, "glDeleteBuffersARB");
  resolve(glCompressedTexImage2DARB, "glCompressedTexImage2DARB");
  resolve(glGenFramebuffers, "glGenFramebuffers");
  resolve(glBindFramebuffer, "glBindFramebuffer");
  resolve(glFramebufferTexture2D, "glFramebufferTexture2D");
  resolve(glGenRenderbuffers, "glGenRenderbuffers");
  resolve(glBindRenderbuffer, "glBindRenderbuffer");
  resolve(glRenderbufferStorage, "glRenderbufferStorage");
  resolve(glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
  resolve(glCheckFramebufferStatus, "glCheckFramebufferStatus");
  resolve(glDeleteFramebuffers, "glDeleteFramebuffers");
  resolve(glDeleteRenderbuffers, "glDeleteRenderbuffers");
  resolve(glBlitFramebuffer, "glBlitFramebuffer");
  resolve(glGenQueries, "glGenQueries");
  resolve(glBeginQuery, "glBeginQuery");
  resolve(glEndQuery, "glEndQuery");
  resolve(glGetQueryObjectuiv, "glGetQueryObjectuiv");
}
#endif

void gl_extension_setup() {
  const char* exts = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  std::vector<int32_t> formats;
  // The format list is read only when the check finds compression; do the
  // string check first, as the log order asks.
  bool compression = exts && (std::strstr(exts, "GL_EXT_texture_compression_s3tc") != nullptr);
  if (compression) {
    // Stays 0 if the query fails, because GL leaves the variable alone on an error; the format
    // list is then empty.
    GLint n = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &n);
    if (n > 0) {
      // Room for 16 bytes per format, of which the query fills one GLint each: 4 formats take 64
      // bytes and use 16. If the block cannot be had, the list stays empty and the check logs 0
      // modes, with compression still true.
      void* block = SYS_MemGet(static_cast<size_t>(n) * 16, "glInitExt: DDS Support");
      if (block) {
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, static_cast<GLint*>(block));
        const GLint* list = static_cast<const GLint*>(block);
        // Copied before the block goes, as list points into it.
        formats.assign(list, list + n);
        SYS_MemFree(&block);
      }
    }
  }
  gl_check_extensions(exts, formats, gl_ext);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // A search within the string, because renderer names carry versions and other details after the
  // driver's name. A null string counts as hardware. The check above leaves this flag alone.
  gl_ext.software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                                 std::strstr(renderer, "swrast") || std::strstr(renderer, "SwiftShader"));
  // software is true only when renderer was not null, so the string can be joined here without
  // another test.
  if (gl_ext.software)
    sys_log(std::string("[gl] software renderer (") + renderer + "): no anisotropic filtering");
  gl_resolve_entry_points();
}

// An unknown code leaves the blend state as it was. BLEND_NONE only switches blending off; the
// other modes set their factors on each call, so none depends on the mode before it.
void gl_set_blend(uint8_t code) {
  switch (code) {
  case BLEND_NONE: glDisable(GL_BLEND); break;
  // Source and destination are summed and cut off at full brightness in an ordinary 8-bit target:
  // 180 over 100 gives 255.
  case BLEND_ADD: glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE); break;
  case BLEND_ALPHA: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
  // The alpha's meaning is turned round: at alpha 0.25 the source counts 0.75 and the destination
  // 0.25.
  case BLEND_REVERSED_ALPHA: glEnable(GL_BLEND); glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA); break;
  // Each channel of the source is its own weight: source 0.5 over destination 1.0 gives 0.25 + 0.5
  // = 0.75.
  case BLEND_COLOUR: glEnable(GL_BLEND); glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR); break;
  default: break;
  }
}
