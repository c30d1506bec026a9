// The fixed-function state the engine uses, kept here and drawn through one
// shader program per combination of switches, made when first needed.
// The driver's entry points are reached through SDL, so the same code runs
// on GL ES 3.0, WebGL 2 and desktop GL 3.3 core.
#include <GL/gl.h>
#include <GL/glext.h>

#include "glcore/gc_math.h"
#include "glcore/glcore.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The driver's entry points

#define GC_DRIVER(X)                                                                                                   \
  X(void, Enable, (GLenum))                                                                                            \
  X(void, Disable, (GLenum))                                                                                           \
  X(GLenum, GetError, ())                                                                                              \
  X(void, BlendFunc, (GLenum, GLenum))                                                                                 \
  X(void, DepthMask, (GLboolean))                                                                                      \
  X(void, DepthFunc, (GLenum))                                                                                         \
  X(void, CullFace, (GLenum))                                                                                          \
  X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                                                  \
  X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                                                   \
  X(void, Clear, (GLbitfield))                                                                                         \
  X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                                            \
  X(void, Finish, ())                                                                                                  \
  X(const GLubyte*, GetString, (GLenum))                                                                               \
  X(const GLubyte*, GetStringi, (GLenum, GLuint))                                                                      \
  X(void, GetIntegerv, (GLenum, GLint*))                                                                               \
  X(void, GetFloatv, (GLenum, GLfloat*))                                                                               \
  X(void, PixelStorei, (GLenum, GLint))                                                                                \
  X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                                         \
  X(void, ReadBuffer, (GLenum))                                                                                        \
  X(void, GenTextures, (GLsizei, GLuint*))                                                                             \
  X(void, DeleteTextures, (GLsizei, const GLuint*))                                                                    \
  X(void, BindTexture, (GLenum, GLuint))                                                                               \
  X(void, TexParameteri, (GLenum, GLenum, GLint))                                                                      \
  X(void, TexParameterf, (GLenum, GLenum, GLfloat))                                                                    \
  X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))                    \
  X(void, CompressedTexImage2D, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*))                \
  X(void, GenerateMipmap, (GLenum))                                                                                    \
  X(void, GenBuffers, (GLsizei, GLuint*))                                                                              \
  X(void, BindBuffer, (GLenum, GLuint))                                                                                \
  X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                                                       \
  X(void, DeleteBuffers, (GLsizei, const GLuint*))                                                                     \
  X(void, GenVertexArrays, (GLsizei, GLuint*))                                                                         \
  X(void, BindVertexArray, (GLuint))                                                                                   \
  X(void, EnableVertexAttribArray, (GLuint))                                                                           \
  X(void, DisableVertexAttribArray, (GLuint))                                                                          \
  X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))                               \
  X(void, VertexAttrib4f, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                                                \
  X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                                        \
  X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                                                        \
  X(GLuint, CreateShader, (GLenum))                                                                                    \
  X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))                                         \
  X(void, CompileShader, (GLuint))                                                                                     \
  X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                                                       \
  X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                                      \
  X(void, DeleteShader, (GLuint))                                                                                      \
  X(GLuint, CreateProgram, ())                                                                                         \
  X(void, DeleteProgram, (GLuint))                                                                                     \
  X(void, AttachShader, (GLuint, GLuint))                                                                              \
  X(void, BindAttribLocation, (GLuint, GLuint, const GLchar*))                                                         \
  X(void, LinkProgram, (GLuint))                                                                                       \
  X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                                                      \
  X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                                     \
  X(void, UseProgram, (GLuint))                                                                                        \
  X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                                                \
  X(void, Uniform1i, (GLint, GLint))                                                                                   \
  X(void, Uniform1f, (GLint, GLfloat))                                                                                 \
  X(void, Uniform3fv, (GLint, GLsizei, const GLfloat*))                                                                \
  X(void, Uniform4fv, (GLint, GLsizei, const GLfloat*))                                                                \
  X(void, UniformMatrix3fv, (GLint, GLsizei, GLboolean, const GLfloat*))                                               \
  X(void, UniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat*))                                               \
  X(void, GenFramebuffers, (GLsizei, GLuint*))                                                                         \
  X(void, BindFramebuffer, (GLenum, GLuint))                                                                           \
  X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                                               \
  X(void, GenRenderbuffers, (GLsizei, GLuint*))                                                                        \
  X(void, BindRenderbuffer, (GLenum, GLuint))                                                                          \
  X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                                     \
  X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                                   \
  X(GLenum, CheckFramebufferStatus, (GLenum))                                                                          \
  X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                                                \
  X(void, DeleteRenderbuffers, (GLsizei, const GLuint*))                                                               \
  X(void, BlitFramebuffer, (GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))               \
  X(void, GenQueries, (GLsizei, GLuint*))                                                                              \
  X(void, BeginQuery, (GLenum, GLuint))                                                                                \
  X(void, EndQuery, (GLenum))                                                                                          \
  X(void, GetQueryObjectuiv, (GLuint, GLenum, GLuint*))

// One function pointer per entry of GC_DRIVER, named without the gl prefix, so d.BindTexture is
// the driver's glBindTexture while the gc functions below are the emulation. Adding a driver call
// means adding one line to the list; the slot here and the lookup in load_driver both expand from
// it.
struct Driver {
#define GC_SLOT(ret, name, args) ret(APIENTRY* name) args = nullptr;
  GC_DRIVER(GC_SLOT)
#undef GC_SLOT
};
// The pointers are null until load_driver has run, so driver calls belong behind a successful
// ready().
Driver d;
// Set once for the whole process and not reset by a new context; the addresses found first serve
// later contexts too.
bool g_loaded = false;

void load_driver() {
  if (g_loaded) return;
// The stringised name is joined to the prefix, so the entry Enable looks up "glEnable". A function
// the driver lacks is not reported here.
#define GC_LOAD(ret, name, args) d.name = reinterpret_cast<ret(APIENTRY*) args>(SDL_GL_GetProcAddress("gl" #name));
  GC_DRIVER(GC_LOAD)
#undef GC_LOAD
  g_loaded = true;
}

// ---------------------------------------------------------------------------
// The emulated state

enum Attr { A_POS = 0, A_NORMAL = 1, A_COLOR = 2, A_TEX = 3, A_COUNT = 4 };

// One gl*Pointer setting. With `buffer` at 0, `pointer` is an address in the caller's memory and
// is read again at each draw; otherwise it is a byte offset into that buffer object. Code that
// dereferences `pointer` must test `buffer` first.
struct ClientArray {
  bool enabled = false;
  // Components per vertex as the caller gave them; set_pointer replaces the default.
  GLint size = 4;
  GLenum type = GL_FLOAT;
  // As passed to GL: 0 means tightly packed. array_stride turns it into real bytes.
  GLsizei stride = 0;
  const void* pointer = nullptr;
  GLuint buffer = 0;
};

// What texture_complete needs to know about a texture, noted on upload and on parameter changes so
// that the driver need not be asked.
struct TexInfo {
  uint32_t levels = 0; // bit l: level l defined
  // Size of level 0, from which the length of the full mipmap chain is worked out.
  int w = 0, h = 0;
  // GL's own default, which wants mipmaps: a texture given level 0 alone does not count as
  // complete until its filter is changed or the other levels arrive.
  GLint min_filter = GL_NEAREST_MIPMAP_LINEAR;
  GLint max_level = 1000;
};

// The switch is kept apart from the parameters, so a light can be set up while off and keeps its
// values when turned off and on.
struct LightState {
  bool enabled = false;
  GcLight l;
};

// The whole emulated state in one copyable value: gcPushAttrib saves a copy, gcPopAttrib puts back
// the parts that are attributes, and reset_state replaces everything. A new field therefore takes
// part in push and pop by default; if it is not an attribute, gcPopAttrib must carry the current
// value over.
struct State {
  // matrices: 0 modelview, 1 projection, 2 texture
  std::vector<GcMat> stack[3];
  // Index into `stack`, set by gcMatrixMode; the matrix calls work on this stack.
  int mode = 0;
  // switches kept here
  bool texture2d = false, lighting = false, fog = false, alpha_test = false, color_material = false;
  // The generation switch and the sphere-map mode are kept separately, as GL sets them by
  // different calls; the sphere map is drawn when all four are true.
  bool gen_s = false, gen_t = false, sphere_s = false, sphere_t = false;
  // Copies of switches the driver has too. set_enabled changes both, and gcPopAttrib reads these
  // to bring the driver back in line.
  bool blend = false, depth_test = false, cull = false, scissor = false;
  // Positions and spot directions are stored in eye space, already transformed when they were set.
  LightState lights[8];
  GcMaterial material;
  float scene_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  // Which material colours follow the current colour while color_material is on.
  GLenum color_material_mode = GL_AMBIENT_AND_DIFFUSE;
  GLenum fog_mode = GL_EXP;
  float fog_density = 1, fog_start = 0, fog_end = 1;
  float fog_color[4] = {0, 0, 0, 0};
  // With GL_ALWAYS the alpha test is left out of the shader altogether, even when the switch is
  // on.
  GLenum alpha_func = GL_ALWAYS;
  float alpha_ref = 0;
  // Not passed to the driver: wide() and draw_wide_lines act on it.
  float line_width = 1;
  // current vertex attributes
  float color[4] = {1, 1, 1, 1}, normal[3] = {0, 0, 1}, tex[2] = {0, 0};
  // immediate mode
  bool inside = false;
  // The mode given to gcBegin, used when gcEnd draws the collected vertices.
  GLenum prim = 0;
  std::vector<float> verts; // 12 floats a vertex: pos 3, normal 3, colour 4, tex 2
  // arrays and buffers
  ClientArray arrays[A_COUNT];
  // The caller's bindings. The back end binds its own buffers while drawing and puts these back
  // afterwards.
  GLuint array_buffer = 0, element_buffer = 0;
  std::unordered_map<GLuint, std::vector<uint8_t>> element_copies; // indices kept for arrays from memory
  // textures
  GLuint bound_texture = 0;
  // Keyed by texture name. An entry is made by gcGenTextures or on first use through bound_info,
  // and removed by gcDeleteTextures.
  std::unordered_map<GLuint, TexInfo> textures;
  // The caller's row alignment, applied by to_rgba. The driver's own setting stays at 4, which
  // suits the RGBA8 rows handed to it.
  GLint unpack_alignment = 4;
  // Kept for draw_wide_lines, which turns a width in pixels into device units, and for
  // gcPopAttrib.
  GLint viewport[4] = {0, 0, 0, 0};
  // the driver's state, kept to be put back by gcPopAttrib
  GLenum blend_src = GL_ONE, blend_dst = GL_ZERO, depth_func = GL_LESS, cull_mode = GL_BACK;
  // Part of the state re-sent to the driver on a pop, together with the clear colour and the
  // scissor box.
  GLboolean depth_mask = GL_TRUE;
  float clear_color[4] = {0, 0, 0, 0};
  GLint scissor_box[4] = {0, 0, 0, 0};
};
// The current state. Several setters below write to it without calling ready(), so what they set
// before the first call that sees a new context is lost when ready() resets it.
State s;
// Full copies of the state, newest last. Their vertex, index and texture containers are emptied
// before storing, as those are not restored.
std::vector<State> g_attrib_stack;
struct ClientSaved {
  ClientArray arrays[A_COUNT];
  GLuint array_buffer, element_buffer;
  GLint unpack_alignment;
};
// Saved array settings, newest last, kept apart from the attribute stack as GL keeps its client
// attributes apart.
std::vector<ClientSaved> g_client_stack;

// What belongs to one GL context: its abilities and the objects the back end made in it. Replaced
// as a whole when another context becomes current.
struct Context {
  SDL_GLContext id = nullptr;
  // Picks the shader header in compile(); ready() sets it from the version string.
  bool es = true;
  bool s3tc = false, anisotropic = false;
  // One vertex array object serves all draws. stream[0] to stream[3] take the attribute arrays
  // copied from memory, stream[A_COUNT] the interleaved vertices, and index_stream the indices
  // from memory.
  GLuint vao = 0, stream[A_COUNT + 1] = {}, index_stream = 0;
  // The string given out for GL_EXTENSIONS. Callers hold a pointer into it, so it must not change
  // while the context stays the same.
  std::string extensions;
};
Context ctx;
// The first failure is kept: later ones do not overwrite it, since they are often consequences of
// the first.
std::string g_error;

// Gives every stack its one identity matrix. top() and cur() take the back of a stack, so a stack
// must not be empty; gcPopMatrix keeps to the same rule.
void reset_state() {
  State fresh;
  s = std::move(fresh);
  for (auto& st : s.stack) st.assign(1, gc_identity());
  // GL's light 0 is white; the others are black.
  s.lights[0].l.diffuse[0] = s.lights[0].l.diffuse[1] = s.lights[0].l.diffuse[2] = 1;
  s.lights[0].l.specular[0] = s.lights[0].l.specular[1] = s.lights[0].l.specular[2] = 1;
}

// A linked program and its uniform locations. An id of 0 marks a combination that failed to build,
// and its locations must not be used. A location of -1 means the shader has no such active
// uniform, which GL's uniform calls ignore.
struct Program {
  GLuint id = 0;
  GLint mvp, mv, nm, texmat, sampler, alpha_ref, alpha_func, fog_color, fog_params;
  GLint mamb, mdiff, mspec, memit, mshin, scene_amb;
  // Indexed by light number. Locations of lights not in the program's mask come back as -1.
  GLint lpos[8], lamb[8], ldiff[8], lspec[8], latt[8], lspot[8], lspotdir[8];
};
// Keyed by Key::code(). The names are valid in the current context alone, so ready() empties the
// map when the context changes. References to its entries survive later insertions, which
// program_for and use_program rely on.
std::map<uint32_t, Program> g_programs;

bool texture_complete(GLuint name);

// Makes sure the back end knows the current context: on a new one, its
// objects are made and the emulated state starts from GL's defaults.
bool ready() {
  // Comes first because everything below, and every caller after a true result, calls through the
  // table.
  load_driver();
  SDL_GLContext cur = SDL_GL_GetCurrentContext();
  if (!cur) return false;
  // The usual path: nearly every entry point comes through here, so an unchanged context costs one
  // comparison.
  if (cur == ctx.id) return true;
  // The old context's object names are dropped without deleting them: they mean nothing in the new
  // context, where the same numbers could name other objects.
  ctx = Context();
  ctx.id = cur;
  g_programs.clear();
  reset_state();
  const char* version = reinterpret_cast<const char*>(d.GetString(GL_VERSION));
  // GL ES and WebGL put "OpenGL ES" into the version string; desktop GL does not.
  ctx.es = version && std::strstr(version, "OpenGL ES");
  GLint n = 0;
  // Core profiles have no single extension string, so the names are asked for by index and joined
  // with spaces.
  d.GetIntegerv(GL_NUM_EXTENSIONS, &n);
  std::string driver_ext;
  for (GLint i = 0; i < n; i++)
    if (const char* e = reinterpret_cast<const char*>(d.GetStringi(GL_EXTENSIONS, GLuint(i)))) {
      driver_ext += e;
      driver_ext += ' ';
    }
  // Two spellings: desktop and ES drivers say texture_compression_s3tc, WebGL says
  // compressed_texture_s3tc.
  ctx.s3tc = driver_ext.find("texture_compression_s3tc") != std::string::npos ||
             driver_ext.find("compressed_texture_s3tc") != std::string::npos;
  ctx.anisotropic = driver_ext.find("texture_filter_anisotropic") != std::string::npos;
  // What the engine may count on: compressed textures always (decoded here
  // where the driver has none), shaders, multisampling; anisotropic
  // filtering where the driver has it.
  ctx.extensions = "GL_ARB_texture_compression GL_EXT_texture_compression_s3tc GL_ARB_multisample "
                   "GL_ARB_shading_language_100 GL_ARB_fragment_shader GL_ARB_vertex_shader";
  if (ctx.anisotropic) ctx.extensions += " GL_EXT_texture_filter_anisotropic";
  // A core profile draws nothing without a bound vertex array object, so one is made and bound at
  // once.
  d.GenVertexArrays(1, &ctx.vao);
  d.BindVertexArray(ctx.vao);
  d.GenBuffers(A_COUNT + 1, ctx.stream);
  d.GenBuffers(1, &ctx.index_stream);
  // The driver sets the initial viewport and scissor box from the window, so they are read back
  // rather than left at the zeros of a fresh State.
  d.GetIntegerv(GL_VIEWPORT, s.viewport);
  d.GetIntegerv(GL_SCISSOR_BOX, s.scissor_box);
  // Uploads reach the driver as RGBA8, whose rows are a multiple of 4 bytes whatever the width.
  d.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Saved states hold texture and buffer names of the previous context, so restoring them here
  // would bind the wrong objects.
  g_attrib_stack.clear();
  g_client_stack.clear();
  return true;
}

// The reference is into a vector and does not outlive a push on that stack.
GcMat& top(int m) { return s.stack[m].back(); }
GcMat& cur() { return top(s.mode); }

// ---------------------------------------------------------------------------
// Shaders

struct Key {
  // The switches that change the shader text. Values that can be uniforms, such as colours, the
  // alpha function and the fog distances, stay out, so that changing them needs no new program.
  bool tex = false, lighting = false, sphere = false, alpha = false;
  int lights = 0;    // mask
  int cm = 0;        // colour material: 0 off, 1 ambient and diffuse, 2 diffuse, 3 ambient
  int fog = 0;       // 0 off, 1 linear, 2 exp, 3 exp2
  // Packs the fields side by side: four flags in bits 0 to 3, the light mask in 4 to 11, colour
  // material in 12 and 13, fog in 14 and 15. Texture, lighting with light 0 and colour material 1
  // give 1 + 2 + 16 + 4096 = 4115. Fields must not overlap, or two different shaders would share
  // one map entry; a new one goes from bit 16 up.
  uint32_t code() const {
    return uint32_t(tex) | uint32_t(lighting) << 1 | uint32_t(sphere) << 2 | uint32_t(alpha) << 3 |
           uint32_t(lights) << 4 | uint32_t(cm) << 12 | uint32_t(fog) << 14;
  }
};

// Reduces the state to what matters for the shader. Settings without effect are left at 0, such as
// enabled lights while lighting is off, so that equal pictures share a program.
Key current_key() {
  Key k;
  // An incomplete texture counts as no texture, as in fixed-function GL; sampling it in a shader
  // would give black instead.
  k.tex = s.texture2d && texture_complete(s.bound_texture);
  k.lighting = s.lighting;
  if (k.lighting) {
    for (int i = 0; i < 8; i++)
      if (s.lights[i].enabled) k.lights |= 1 << i;
    // Specular and emission get no code of their own: for them the shader reads the material
    // uniforms, into which apply_colour_material copies the colour.
    if (s.color_material) {
      switch (s.color_material_mode) {
      case GL_AMBIENT_AND_DIFFUSE: k.cm = 1; break;
      case GL_DIFFUSE: k.cm = 2; break;
      case GL_AMBIENT: k.cm = 3; break;
      default: break;
      }
    }
  }
  // Needs a texture and both coordinates in sphere-map mode; otherwise the given coordinates are
  // used for both.
  k.sphere = k.tex && s.gen_s && s.gen_t && s.sphere_s && s.sphere_t;
  k.alpha = s.alpha_test && s.alpha_func != GL_ALWAYS;
  // Whatever is neither linear nor exp is taken as exp2.
  if (s.fog) k.fog = s.fog_mode == GL_LINEAR ? 1 : s.fog_mode == GL_EXP ? 2 : 3;
  return k;
}

// Builds the vertex shader from pieces for one key. The names must agree with the attribute and
// uniform names in program_for, and the outputs with the inputs in fragment_source. The #version
// line is missing here because compile() puts it in front.
std::string vertex_source(const Key& k) {
  std::string v = R"(
in vec4 a_pos; in vec3 a_normal; in vec4 a_color; in vec4 a_tex;
uniform mat4 u_mvp; uniform mat4 u_mv; uniform mat3 u_nm; uniform mat4 u_texmat;
out vec4 v_color; out vec2 v_tex; out float v_fog;
)";
  if (k.lighting) {
    v += "uniform vec4 u_mamb, u_mdiff, u_mspec, u_memit, u_scene_amb; uniform float u_mshin;\n";
    // Uniforms are declared for the lights in the mask alone, with the light's number in the name:
    // light 2 has u_lpos2, u_lamb2 and so on.
    for (int i = 0; i < 8; i++)
      if (k.lights & (1 << i)) {
        std::string n = std::to_string(i);
        v += "uniform vec4 u_lpos" + n + ", u_lamb" + n + ", u_ldiff" + n + ", u_lspec" + n + ";\n";
        v += "uniform vec3 u_latt" + n + ", u_lspotdir" + n + "; uniform vec4 u_lspot" + n + ";\n";
      }
    // One light's share. A position with w of 0 is a direction without attenuation or cone. `spot`
    // holds the cosine of the cutoff, the exponent and an on flag; a vertex outside the cone gets
    // nothing from the light, not even ambient. The half vector uses (0, 0, 1) as the viewer's
    // direction. A shininess of 0 is handled apart because GLSL leaves pow(0, 0) undefined, while
    // the formula wants 1.
    v += R"(
vec3 light(vec4 lpos, vec4 lamb, vec4 ldiff, vec4 lspec, vec3 latt, vec3 sdir, vec4 spot,
           vec3 p, vec3 n, vec4 mamb, vec4 mdiff) {
  vec3 L; float att = 1.0;
  if (lpos.w != 0.0) {
    vec3 d = lpos.xyz / lpos.w - p;
    float dist = length(d);
    L = dist > 0.0 ? d / dist : vec3(0.0);
    att = 1.0 / (latt.x + latt.y * dist + latt.z * dist * dist);
    if (spot.z != 0.0) {
      float c = -dot(L, normalize(sdir));
      att *= c < spot.x ? 0.0 : pow(max(c, 0.0), spot.y);
    }
  } else {
    L = normalize(lpos.xyz);
  }
  float ndl = max(dot(n, L), 0.0);
  vec3 H = normalize(L + vec3(0.0, 0.0, 1.0));
  float ndh = max(dot(n, H), 0.0);
  float sp = ndl > 0.0 ? (u_mshin == 0.0 ? 1.0 : pow(ndh, u_mshin)) : 0.0;
  return att * (lamb.rgb * mamb.rgb + ndl * ldiff.rgb * mdiff.rgb + sp * lspec.rgb * u_mspec.rgb);
}
)";
  }
  // The eye-space position is divided by w because wide lines arrive in clip space and come back
  // through the inverse projection, which does not leave w at 1.
  v += R"(
void main() {
  vec4 eye = u_mv * a_pos;
  vec3 p = eye.xyz / eye.w;
  gl_Position = u_mvp * a_pos;
  vec4 c = a_color;
)";
  // Declared when lighting or the sphere map needs it; both pieces below use this n.
  if (k.lighting || k.sphere) v += "  vec3 n = u_nm * a_normal;\n";
  if (k.lighting) {
    // With colour material on, the vertex colour itself stands in for the material's, so that it
    // can differ between the vertices of one draw. Code 1 replaces both colours, 2 diffuse and 3
    // ambient.
    v += std::string("  vec4 mamb = ") + (k.cm == 1 || k.cm == 3 ? "a_color" : "u_mamb") + ";\n";
    v += std::string("  vec4 mdiff = ") + (k.cm == 1 || k.cm == 2 ? "a_color" : "u_mdiff") + ";\n";
    // Emission and the scene's ambient light are added once, before the loop over the lights.
    v += "  vec3 lit = u_memit.rgb + u_scene_amb.rgb * mamb.rgb;\n";
    for (int i = 0; i < 8; i++)
      if (k.lights & (1 << i)) {
        std::string n = std::to_string(i);
        v += "  lit += light(u_lpos" + n + ", u_lamb" + n + ", u_ldiff" + n + ", u_lspec" + n + ", u_latt" + n +
             ", u_lspotdir" + n + ", u_lspot" + n + ", p, n, mamb, mdiff);\n";
      }
    // The alpha of a lit vertex is the diffuse material's; lights do not affect it.
    v += "  c = vec4(lit, mdiff.a);\n";
  }
  // Clamped per vertex, before interpolation, as fixed-function GL does; clamping in the fragment
  // shader would give other gradients.
  v += "  v_color = clamp(c, 0.0, 1.0);\n  vec4 t = a_tex;\n";
  if (k.sphere) {
    // GL's sphere-map formula. For a surface facing the viewer, u = (0, 0, -1) and n = (0, 0, 1)
    // give r = (0, 0, 1) and m = 4, hence s = t = 0.5, the middle of the map.
    v += R"(
  vec3 u = normalize(p);
  vec3 r = u - 2.0 * n * dot(n, u);
  float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
  t = vec4(r.x / m + 0.5, r.y / m + 0.5, a_tex.z, a_tex.w);
)";
  }
  // Generated coordinates pass through the texture matrix like given ones. The fog distance is the
  // depth along the view axis, not the distance to the eye.
  v += "  vec4 tt = u_texmat * t;\n  v_tex = tt.xy / tt.w;\n  v_fog = abs(p.z);\n}\n";
  return v;
}

// Builds the fragment shader in fixed-function order: texture times colour, then the alpha test,
// then fog. The test must see the textured alpha, and fog leaves alpha alone.
std::string fragment_source(const Key& k) {
  std::string f = R"(
in vec4 v_color; in vec2 v_tex; in float v_fog;
uniform sampler2D u_sampler; uniform float u_alpha_ref; uniform int u_alpha_func;
uniform vec4 u_fog_color; uniform vec3 u_fog_params;
out vec4 o_color;
void main() {
  vec4 c = v_color;
)";
  if (k.tex) f += "  c *= texture(u_sampler, v_tex);\n";
  if (k.alpha) {
    // The numbers follow the `funcs` table in use_program; change both together. The function is a
    // uniform, so one program serves all the comparisons.
    f += R"(
  bool pass;
  float a = c.a, r = u_alpha_ref;
  if (u_alpha_func == 0) pass = false;
  else if (u_alpha_func == 1) pass = a < r;
  else if (u_alpha_func == 2) pass = a == r;
  else if (u_alpha_func == 3) pass = a <= r;
  else if (u_alpha_func == 4) pass = a > r;
  else if (u_alpha_func == 5) pass = a != r;
  else if (u_alpha_func == 6) pass = a >= r;
  else pass = true;
  if (!pass) discard;
)";
  }
  if (k.fog) {
    // Linear fog is the share of the fragment's own colour that remains. With start 10, end 50 and
    // distance 20 it is (50 - 20) / (50 - 10) = 0.75.
    if (k.fog == 1) f += "  float fog = (u_fog_params.y - v_fog) / (u_fog_params.y - u_fog_params.x);\n";
    if (k.fog == 2) f += "  float fog = exp(-u_fog_params.z * v_fog);\n";
    if (k.fog == 3) f += "  float fog = exp(-(u_fog_params.z * v_fog) * (u_fog_params.z * v_fog));\n";
    // The clamp covers distances before the start, where the linear value exceeds 1, and beyond
    // the end, where it is negative.
    f += "  c.rgb = mix(u_fog_color.rgb, c.rgb, clamp(fog, 0.0, 1.0));\n";
  }
  f += "  o_color = c;\n}\n";
  return f;
}

// Returns 0 on failure, after noting the log and printing the source. The caller owns the returned
// shader.
GLuint compile(GLenum type, const std::string& body) {
  // #version has to be the first thing in the source, so the header goes before the body. ES also
  // wants a default float precision in fragment shaders.
  std::string src = ctx.es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
  src += body;
  GLuint sh = d.CreateShader(type);
  const char* p = src.c_str();
  d.ShaderSource(sh, 1, &p, nullptr);
  d.CompileShader(sh);
  GLint ok = 0;
  d.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    d.GetShaderInfoLog(sh, sizeof log, nullptr, log);
    if (g_error.empty()) g_error = std::string("shader does not compile: ") + log;
    std::fprintf(stderr, "[glcore] %s\n%s\n", log, src.c_str());
    d.DeleteShader(sh);
    return 0;
  }
  return sh;
}

// Finds or builds the program for a key; nullptr when it could not be built. The result points
// into g_programs and stays valid until the context changes.
Program* program_for(const Key& k) {
  auto it = g_programs.find(k.code());
  // An entry with id 0 is an earlier failure: it is returned as such without compiling again and
  // printing the same log at every draw.
  if (it != g_programs.end()) return it->second.id ? &it->second : nullptr;
  // The entry is made before compiling, so each early return below leaves it behind with id 0 as
  // the mark of failure.
  Program& p = g_programs[k.code()];
  GLuint vs = compile(GL_VERTEX_SHADER, vertex_source(k));
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source(k));
  if (!vs || !fs) {
    // The one that compiled is not kept either: the key is remembered as
    // failed and never asks for it again.
    if (vs) d.DeleteShader(vs);
    if (fs) d.DeleteShader(fs);
    return nullptr;
  }
  GLuint id = d.CreateProgram();
  d.AttachShader(id, vs);
  d.AttachShader(id, fs);
  // Fixed attribute numbers, the same in every program, let bind_arrays and draw_interleaved set
  // up arrays without knowing the program. They take effect on linking, so they must be set before
  // it.
  d.BindAttribLocation(id, A_POS, "a_pos");
  d.BindAttribLocation(id, A_NORMAL, "a_normal");
  d.BindAttribLocation(id, A_COLOR, "a_color");
  d.BindAttribLocation(id, A_TEX, "a_tex");
  d.LinkProgram(id);
  // The linked program keeps what it needs; GL frees the shaders themselves once the program is
  // deleted.
  d.DeleteShader(vs);
  d.DeleteShader(fs);
  GLint ok = 0;
  d.GetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    d.GetProgramInfoLog(id, sizeof log, nullptr, log);
    if (g_error.empty()) g_error = std::string("program does not link: ") + log;
    std::fprintf(stderr, "[glcore] %s\n", log);
    d.DeleteProgram(id);
    return nullptr;
  }
  // Set after a successful link, which turns the entry from failed into usable.
  p.id = id;
  // Lookups by string are done once here, so that draws work with plain numbers.
  auto u = [&](const std::string& name) { return d.GetUniformLocation(id, name.c_str()); };
  p.mvp = u("u_mvp");
  p.mv = u("u_mv");
  p.nm = u("u_nm");
  p.texmat = u("u_texmat");
  p.sampler = u("u_sampler");
  p.alpha_ref = u("u_alpha_ref");
  p.alpha_func = u("u_alpha_func");
  p.fog_color = u("u_fog_color");
  p.fog_params = u("u_fog_params");
  p.mamb = u("u_mamb");
  p.mdiff = u("u_mdiff");
  p.mspec = u("u_mspec");
  p.memit = u("u_memit");
  p.mshin = u("u_mshin");
  p.scene_amb = u("u_scene_amb");
  for (int i = 0; i < 8; i++) {
    std::string n = std::to_string(i);
    p.lpos[i] = u("u_lpos" + n);
    p.lamb[i] = u("u_lamb" + n);
    p.ldiff[i] = u("u_ldiff" + n);
    p.lspec[i] = u("u_lspec" + n);
    p.latt[i] = u("u_latt" + n);
    p.lspot[i] = u("u_lspot" + n);
    p.lspotdir[i] = u("u_lspotdir" + n);
  }
  return &p;
}

// Binds the program for the current switches and sets its uniforms; `clip`
// when the positions are given in clip space already (wide lines).
bool use_program(bool clip) {
  // The key is taken anew at each draw, so the setters need not mark anything as changed.
  Key k = current_key();
  Program* p = program_for(k);
  // The draw is skipped when there is no program; callers return without drawing.
  if (!p) return false;
  d.UseProgram(p->id);
  GcMat mv = top(0), mvp = gc_mul(top(1), top(0));
  // Clip-space positions need no further transform, but lighting, fog and the sphere map still
  // want eye space, which the inverse projection recovers.
  if (clip) {
    mv = gc_inverse(top(1));
    mvp = gc_identity();
  }
  d.UniformMatrix4fv(p->mvp, 1, GL_FALSE, mvp.m);
  d.UniformMatrix4fv(p->mv, 1, GL_FALSE, mv.m);
  float nm[9];
  // Taken from the modelview matrix in both cases: draw_wide_lines passes the normals on as they
  // were given, in object space.
  gc_normal_matrix(top(0), nm);
  if (p->nm >= 0) d.UniformMatrix3fv(p->nm, 1, GL_FALSE, nm);
  d.UniformMatrix4fv(p->texmat, 1, GL_FALSE, top(2).m);
  // Texture unit 0 is the one the back end uses.
  if (p->sampler >= 0) d.Uniform1i(p->sampler, 0);
  if (k.alpha) {
    static const GLenum funcs[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // 7 stands for "passes", so a function that is not in the table discards nothing.
    int code = 7;
    for (int i = 0; i < 8; i++)
      if (funcs[i] == s.alpha_func) code = i;
    d.Uniform1i(p->alpha_func, code);
    // GL clamps the reference value to 0..1; here it happens on use, and s.alpha_ref keeps what
    // the caller gave.
    d.Uniform1f(p->alpha_ref, std::clamp(s.alpha_ref, 0.0f, 1.0f));
  }
  if (k.fog) {
    d.Uniform4fv(p->fog_color, 1, s.fog_color);
    // Order start, end, density, read in the shader as x, y and z.
    float fp[3] = {s.fog_start, s.fog_end, s.fog_density};
    d.Uniform3fv(p->fog_params, 1, fp);
  }
  if (k.lighting) {
    const GcMaterial& m = s.material;
    d.Uniform4fv(p->mamb, 1, m.ambient);
    d.Uniform4fv(p->mdiff, 1, m.diffuse);
    d.Uniform4fv(p->mspec, 1, m.specular);
    d.Uniform4fv(p->memit, 1, m.emission);
    d.Uniform1f(p->mshin, m.shininess);
    d.Uniform4fv(p->scene_amb, 1, s.scene_ambient);
    for (int i = 0; i < 8; i++) {
      if (!(k.lights & (1 << i))) continue;
      const GcLight& l = s.lights[i].l;
      d.Uniform4fv(p->lpos[i], 1, l.position);
      d.Uniform4fv(p->lamb[i], 1, l.ambient);
      d.Uniform4fv(p->ldiff[i], 1, l.diffuse);
      d.Uniform4fv(p->lspec[i], 1, l.specular);
      d.Uniform3fv(p->latt[i], 1, l.attenuation);
      d.Uniform3fv(p->lspotdir[i], 1, l.spot_direction);
      // The cosine is worked out here once instead of per vertex: a cutoff of 60 degrees gives
      // 0.5, and the shader compares cosines. A cutoff of 180 means no cone, which the third value
      // tells the shader.
      float spot[4] = {float(std::cos(l.spot_cutoff * M_PI / 180)), l.spot_exponent, l.spot_cutoff != 180 ? 1.0f : 0.0f, 0};
      d.Uniform4fv(p->lspot[i], 1, spot);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Drawing

// The attributes without an array take the current values.
void constant_attributes(bool normal, bool color, bool tex) {
  // The array must be disabled, not just left unset: the vertex array object is shared, and an
  // array still enabled by an earlier draw would be read instead of the constant value.
  if (normal) {
    d.DisableVertexAttribArray(A_NORMAL);
    d.VertexAttrib4f(A_NORMAL, s.normal[0], s.normal[1], s.normal[2], 1);
  }
  if (color) {
    d.DisableVertexAttribArray(A_COLOR);
    d.VertexAttrib4f(A_COLOR, s.color[0], s.color[1], s.color[2], s.color[3]);
  }
  if (tex) {
    d.DisableVertexAttribArray(A_TEX);
    // A 2D coordinate is completed with r = 0 and q = 1; the shader divides by the transformed q.
    d.VertexAttrib4f(A_TEX, s.tex[0], s.tex[1], 0, 1);
  }
}

// Draws vertices in the immediate layout (12 floats each) as triangles or
// thin lines; positions in clip space (4 floats, layout of 13) when `clip`.
void draw_interleaved(GLenum mode, const std::vector<float>& v, bool clip) {
  // The layouts differ in the position, x y z or x y z w; normal, colour and texture coordinate
  // follow in the same order in both.
  const int stride = clip ? 13 : 12;
  GLsizei n = GLsizei(v.size() / stride);
  if (n == 0 || !use_program(clip)) return;
  d.BindVertexArray(ctx.vao);
  d.BindBuffer(GL_ARRAY_BUFFER, ctx.stream[A_COUNT]);
  // Uploading the whole store afresh lets the driver hand out new memory rather than wait for a
  // draw still using the old.
  d.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
  const GLsizei bytes = stride * sizeof(float);
  // The offsets below count from here. With 3 position floats the normal starts at byte 12, the
  // colour at 24 and the coordinate at 40, of 48 per vertex.
  const int pos = clip ? 4 : 3;
  d.EnableVertexAttribArray(A_POS);
  d.VertexAttribPointer(A_POS, pos, GL_FLOAT, GL_FALSE, bytes, nullptr);
  d.EnableVertexAttribArray(A_NORMAL);
  d.VertexAttribPointer(A_NORMAL, 3, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(pos * sizeof(float)));
  d.EnableVertexAttribArray(A_COLOR);
  d.VertexAttribPointer(A_COLOR, 4, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>((pos + 3) * sizeof(float)));
  d.EnableVertexAttribArray(A_TEX);
  d.VertexAttribPointer(A_TEX, 2, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>((pos + 7) * sizeof(float)));
  d.DrawArrays(mode, 0, n);
  // Puts the caller's binding back, which s.array_buffer says is in force.
  d.BindBuffer(GL_ARRAY_BUFFER, s.array_buffer);
}

// Lines wider than a pixel, drawn as quads: each segment widened across its
// minor axis on the screen, as a fixed-function rasterizer draws wide
// aliased lines. Segments are cut at the near plane first.
void draw_wide_lines(const std::vector<float>& v) {
  // Widths are whole pixels, as GL rounds them for aliased lines: 2.4 is drawn as 2.
  const float width = std::max(1.0f, std::round(s.line_width));
  const GcMat mvp = gc_mul(top(1), top(0));
  // At least 1, so that the divisions below hold for an empty viewport.
  const float vw = float(std::max(1, s.viewport[2])), vh = float(std::max(1, s.viewport[3]));
  std::vector<float> out;
  out.reserve(v.size() * 3);
  // 24 floats are the two end points of one segment; a last point without a partner is dropped.
  for (size_t i = 0; i + 24 <= v.size(); i += 24) {
    const float* a = &v[i];
    const float* b = &v[i + 12];
    float pa[4] = {a[0], a[1], a[2], 1}, pb[4] = {b[0], b[1], b[2], 1}, ca[4], cb[4];
    gc_transform(mvp, pa, ca);
    gc_transform(mvp, pb, cb);
    // Clip space puts the near plane at z = -w. Cutting there matters because the code divides by
    // w below, which for points behind the viewer would turn the line round.
    float da = ca[2] + ca[3], db = cb[2] + cb[3]; // inside the near plane where >= 0
    if (da < 0 && db < 0) continue;
    float ta = 0, tb = 1;
    // The distances change linearly along the segment, so the crossing lies at da / (da - db).
    // With da = -1 and db = 3 that is 0.25, and the line starts a quarter of the way along.
    if (da < 0) ta = da / (da - db);
    if (db < 0) tb = da / (da - db);
    float c0[4], c1[4], attr0[9], attr1[9];
    // Interpolated before the division by w, where positions and attributes are both linear along
    // the segment.
    for (int k = 0; k < 4; k++) {
      c0[k] = ca[k] + (cb[k] - ca[k]) * ta;
      c1[k] = ca[k] + (cb[k] - ca[k]) * tb;
    }
    for (int k = 0; k < 9; k++) {
      attr0[k] = a[3 + k] + (b[3 + k] - a[3 + k]) * ta;
      attr1[k] = a[3 + k] + (b[3 + k] - a[3 + k]) * tb;
    }
    // The extent on the screen, in units of half a pixel since device coordinates span 2 across
    // the viewport. It serves only to compare the two axes, so the factor does not matter.
    float dx = (c1[0] / c1[3] - c0[0] / c0[3]) * vw, dy = (c1[1] / c1[3] - c0[1] / c0[3]) * vh;
    // half the width in normalised device units, across the minor axis
    float ox = 0, oy = 0;
    // Device units span 2 over the viewport's height, so width / vh is half the width: 4 pixels at
    // a height of 400 give 0.01, which is 2 pixels to either side. A mostly horizontal line is
    // widened vertically, a mostly vertical one sideways.
    if (std::fabs(dx) >= std::fabs(dy)) oy = width / vh;
    else ox = width / vw;
    auto put = [&](const float* c, const float* attr, float sign) {
      // The offset is multiplied by w because the rasterizer divides by it later; the line then
      // has the same width at both ends whatever their depth.
      out.push_back(c[0] + sign * ox * c[3]);
      out.push_back(c[1] + sign * oy * c[3]);
      out.push_back(c[2]);
      out.push_back(c[3]);
      out.insert(out.end(), attr, attr + 9);
    };
    // Two triangles that share the diagonal from the start's minus side to the end's plus side.
    put(c0, attr0, -1);
    put(c1, attr1, -1);
    put(c1, attr1, 1);
    put(c0, attr0, -1);
    put(c1, attr1, 1);
    put(c0, attr0, 1);
  }
  draw_interleaved(GL_TRIANGLES, out, true);
}

// Rounded as in draw_wide_lines, so a width of 1.4 takes the ordinary path and 1.5 is drawn as 2.
bool wide() { return std::round(s.line_width) > 1; }

// Quads as two triangles each, wide lines as quads; the rest as drawn.
void flush_immediate(GLenum prim, const std::vector<float>& v) {
  if (prim == GL_QUADS) {
    std::vector<float> t;
    // Four vertices become six, hence three halves of the size.
    t.reserve(v.size() * 3 / 2);
    // 48 floats are four vertices; an incomplete last quad is dropped, as GL does.
    for (size_t q = 0; q + 48 <= v.size(); q += 48) {
      // Splits along the diagonal from corner 0 to corner 2 and keeps the winding, so face culling
      // treats both halves like the quad.
      static const int order[6] = {0, 1, 2, 0, 2, 3};
      for (int k : order) t.insert(t.end(), v.begin() + q + k * 12, v.begin() + q + k * 12 + 12);
    }
    draw_interleaved(GL_TRIANGLES, t, false);
  } else if (prim == GL_LINES && wide()) {
    draw_wide_lines(v);
  } else if (prim == GL_TRIANGLES || prim == GL_LINES || prim == GL_LINE_STRIP || prim == GL_TRIANGLE_STRIP ||
             prim == GL_TRIANGLE_FAN || prim == GL_POINTS || prim == GL_LINE_LOOP) {
    draw_interleaved(prim, v, false);
  }
}

float read_component(const ClientArray& a, const uint8_t* p, int k) {
  switch (a.type) {
  case GL_FLOAT: return reinterpret_cast<const float*>(p)[k];
  // Bytes are read as fractions, so 255 becomes 1.0, as GL does for colours.
  case GL_UNSIGNED_BYTE: return p[k] / 255.0f;
  case GL_DOUBLE: return float(reinterpret_cast<const double*>(p)[k]);
  case GL_INT: return float(reinterpret_cast<const int32_t*>(p)[k]);
  case GL_SHORT: return float(reinterpret_cast<const int16_t*>(p)[k]);
  default: return 0;
  }
}

// Used for vertex components and for indices alike; types not named, such as float, int and
// unsigned int, take 4 bytes.
size_t type_size(GLenum type) {
  switch (type) {
  case GL_UNSIGNED_BYTE: case GL_BYTE: return 1;
  case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
  case GL_DOUBLE: return 8;
  default: return 4;
  }
}

// A stride of 0 stands for packed data: three floats without a stride are 12 bytes apart.
size_t array_stride(const ClientArray& a) { return a.stride ? size_t(a.stride) : size_t(a.size) * type_size(a.type); }

// Vertex i of the enabled arrays from memory in the immediate layout (wide
// lines from arrays); false when an array lives in a buffer.
bool fetch_vertex(uint32_t i, float out[12]) {
  // Starts from the current values, so an attribute whose array is disabled keeps them, as GL has
  // it.
  out[0] = out[1] = out[2] = 0;
  std::memcpy(out + 3, s.normal, sizeof s.normal);
  std::memcpy(out + 6, s.color, sizeof s.color);
  out[10] = s.tex[0];
  out[11] = s.tex[1];
  // `at` is where each attribute begins in the 12 floats and `width` how many it may fill; both
  // follow the order of Attr.
  static const int at[A_COUNT] = {0, 3, 6, 10};
  static const int width[A_COUNT] = {3, 3, 4, 2};
  for (int a = 0; a < A_COUNT; a++) {
    const ClientArray& c = s.arrays[a];
    if (!c.enabled) continue;
    if (c.buffer || !c.pointer) return false;
    const uint8_t* p = static_cast<const uint8_t*>(c.pointer) + i * array_stride(c);
    // The smaller of the two counts: extra components are left out, and missing ones keep the
    // value set above.
    for (int k = 0; k < std::min<int>(c.size, width[a]); k++) out[at[a] + k] = read_component(c, p, k);
    // A colour of three components is opaque; without this the current colour's alpha would show
    // through.
    if (a == A_COLOR && c.size == 3) out[9] = 1;
  }
  return true;
}

// Sets the attribute arrays for vertices 0..count-1: arrays in buffers as they
// are, arrays in memory copied into the back end's own buffers.
void bind_arrays(uint32_t count) {
  d.BindVertexArray(ctx.vao);
  for (int a = 0; a < A_COUNT; a++) {
    const ClientArray& c = s.arrays[a];
    if (!c.enabled) continue;
    d.EnableVertexAttribArray(GLuint(a));
    // Integer colours are scaled to 0..1 by the driver; positions and coordinates in integers are
    // taken as plain numbers.
    GLboolean norm = (a == A_COLOR && c.type != GL_FLOAT) ? GL_TRUE : GL_FALSE;
    GLint size = a == A_NORMAL ? 3 : c.size;
    if (c.buffer) {
      // VertexAttribPointer records the buffer bound at that moment, so each array binds its own
      // just before.
      d.BindBuffer(GL_ARRAY_BUFFER, c.buffer);
      d.VertexAttribPointer(GLuint(a), size, c.type, norm, c.stride, c.pointer);
    } else {
      size_t stride = array_stride(c);
      // The last vertex is counted without its padding. Three vertices of 3 floats at a stride of
      // 24 take 2 * 24 + 12 = 60 bytes; asking for 72 could read past the end of an interleaved
      // block when the pointer starts inside it.
      size_t bytes = count ? (count - 1) * stride + size_t(size) * type_size(c.type) : 0;
      d.BindBuffer(GL_ARRAY_BUFFER, ctx.stream[a]);
      d.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), c.pointer, GL_STREAM_DRAW);
      d.VertexAttribPointer(GLuint(a), size, c.type, norm, c.stride, nullptr);
    }
  }
  // Positions have no constant form: the draw calls return early when their array is off.
  constant_attributes(!s.arrays[A_NORMAL].enabled, !s.arrays[A_COLOR].enabled, !s.arrays[A_TEX].enabled);
  d.BindBuffer(GL_ARRAY_BUFFER, s.array_buffer);
}

// Tells gcDrawElements whether it must go through the indices to learn how many vertices to copy.
bool any_memory_array() {
  for (auto& c : s.arrays)
    if (c.enabled && !c.buffer) return true;
  return false;
}

// The last colour of a draw from a colour array becomes the current colour,
// and the material's where colour material follows it, as in fixed function.
void keep_last_colour(uint32_t last);

// Whether GL would sample this texture: level 0 must be there and, if the minifying filter uses
// mipmaps, also every level down to 1x1 or to the maximum level.
bool texture_complete(GLuint name) {
  if (!name) return false;
  auto it = s.textures.find(name);
  if (it == s.textures.end()) return false;
  const TexInfo& t = it->second;
  // Also covers names that were generated but have no image yet.
  if (!(t.levels & 1)) return false;
  if (t.min_filter == GL_NEAREST || t.min_filter == GL_LINEAR) return true;
  int top_level = 0;
  // Halves the sides, not below 1, until both are 1. A 64x16 texture takes 6 steps and so needs
  // levels 0 to 6.
  for (int w = t.w, h = t.h; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) top_level++;
  top_level = std::min(top_level, t.max_level);
  for (int l = 0; l <= top_level; l++)
    if (!(t.levels & (1u << l))) return false;
  return true;
}

// Copies the current colour into the material, and must run whenever the colour, the mode or the
// switch changes. The copy stays in the material after colour material is turned off, as in GL.
void apply_colour_material() {
  if (!s.color_material) return;
  GcMaterial& m = s.material;
  if (s.color_material_mode == GL_AMBIENT || s.color_material_mode == GL_AMBIENT_AND_DIFFUSE)
    std::memcpy(m.ambient, s.color, sizeof s.color);
  if (s.color_material_mode == GL_DIFFUSE || s.color_material_mode == GL_AMBIENT_AND_DIFFUSE)
    std::memcpy(m.diffuse, s.color, sizeof s.color);
  if (s.color_material_mode == GL_SPECULAR) std::memcpy(m.specular, s.color, sizeof s.color);
  if (s.color_material_mode == GL_EMISSION) std::memcpy(m.emission, s.color, sizeof s.color);
}

void keep_last_colour(uint32_t last) {
  const ClientArray& c = s.arrays[A_COLOR];
  // A colour array in a buffer cannot be read here, so the current colour stays as it was.
  if (!c.enabled || c.buffer || !c.pointer) return;
  const uint8_t* p = static_cast<const uint8_t*>(c.pointer) + last * array_stride(c);
  for (int k = 0; k < std::min<int>(c.size, 4); k++) s.color[k] = read_component(c, p, k);
  if (c.size == 3) s.color[3] = 1;
  apply_colour_material();
}

// Converts pixels of a format the engine uploads into RGBA8, as the internal
// format keeps them (luminance and RGB are opaque).
bool to_rgba(GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type, const void* pixels,
             std::vector<uint8_t>& out) {
  // Bytes per pixel in the source, as only unsigned bytes are taken below.
  int src = 0;
  switch (format) {
  case GL_LUMINANCE: src = 1; break;
  case GL_LUMINANCE_ALPHA: src = 2; break;
  case GL_RGB: src = 3; break;
  case GL_RGBA: src = 4; break;
  case GL_BGR: src = 3; break;
  case GL_BGRA: src = 4; break;
  case GL_ALPHA: src = 1; break;
  default: return false;
  }
  if (type != GL_UNSIGNED_BYTE) return false;
  // The driver gets RGBA8 whatever was asked for, so the effect of the internal format is worked
  // into the pixels here. RGBA data uploaded as GL_RGB must come out with alpha 255.
  int keep = 4; // what the internal format has: 1 L, 2 LA, 3 RGB, 4 RGBA, 5 A
  switch (internal) {
  case 1: case GL_LUMINANCE: case GL_LUMINANCE8: keep = 1; break;
  case 2: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE8_ALPHA8: keep = 2; break;
  case 3: case GL_RGB: case GL_RGB8: keep = 3; break;
  case GL_ALPHA: case GL_ALPHA8: keep = 5; break;
  default: keep = 4; break;
  }
  out.assign(size_t(w) * h * 4, 0);
  // No pixels means storage without contents; the image is then all zeros and still counts as
  // converted.
  if (!pixels) return true;
  size_t row = size_t(w) * src;
  size_t align = size_t(std::max(1, s.unpack_alignment));
  // Rows start at multiples of the caller's alignment. Three RGB pixels are 9 bytes, and with an
  // alignment of 4 the next row starts at byte 12.
  size_t pitch = (row + align - 1) / align * align;
  const uint8_t* in = static_cast<const uint8_t*>(pixels);
  const bool bgr = format == GL_BGR || format == GL_BGRA;
  for (GLsizei y = 0; y < h; y++)
    for (GLsizei x = 0; x < w; x++) {
      const uint8_t* p = in + y * pitch + size_t(x) * src;
      uint8_t r, g, b, a = 255;
      // Alpha data has no colour and reads as black; luminance is spread over the three channels.
      if (format == GL_ALPHA) r = g = b = 0, a = p[0];
      else if (src <= 2) r = g = b = p[0], a = src == 2 ? p[1] : 255;
      else {
        r = bgr ? p[2] : p[0];
        g = p[1];
        b = bgr ? p[0] : p[2];
        a = src == 4 ? p[3] : 255;
      }
      uint8_t* o = &out[(size_t(y) * w + x) * 4];
      switch (keep) {
      case 1: o[0] = o[1] = o[2] = r, o[3] = 255; break; // a luminance keeps the red
      case 2: o[0] = o[1] = o[2] = r, o[3] = a; break;
      case 3: o[0] = r, o[1] = g, o[2] = b, o[3] = 255; break;
      case 5: o[0] = o[1] = o[2] = 0, o[3] = a; break;
      default: o[0] = r, o[1] = g, o[2] = b, o[3] = a; break;
      }
    }
  return true;
}

// Makes the entry if the name has none yet, which covers names bound without gcGenTextures.
// nullptr when texture 0 is bound. The pointer holds until that texture's entry is erased or the
// state replaced.
TexInfo* bound_info() {
  if (!s.bound_texture) return nullptr;
  return &s.textures[s.bound_texture];
}

void note_level(GLint level, GLsizei w, GLsizei h) {
  TexInfo* t = bound_info();
  // The mask has 32 bits, so a level beyond 31 could not be recorded and would make the shift
  // undefined.
  if (!t || level < 0 || level > 31) return;
  t->levels |= 1u << level;
  if (level == 0) {
    t->w = w;
    t->h = h;
  }
}

void set_enabled(GLenum cap, bool on) {
  // Switches that exist only in the emulation return here: GL ES and core profiles know none of
  // them, and passing them on would raise a GL error. The ones in the last case are accepted and
  // have no effect.
  switch (cap) {
  case GL_TEXTURE_2D: s.texture2d = on; return;
  case GL_LIGHTING: s.lighting = on; return;
  case GL_FOG: s.fog = on; return;
  case GL_ALPHA_TEST: s.alpha_test = on; return;
  case GL_COLOR_MATERIAL:
    // Turning it on makes the material take the current colour at once, not at the next colour
    // call.
    s.color_material = on;
    apply_colour_material();
    return;
  case GL_TEXTURE_GEN_S: s.gen_s = on; return;
  case GL_TEXTURE_GEN_T: s.gen_t = on; return;
  case GL_NORMALIZE: case GL_RESCALE_NORMAL: case GL_LINE_SMOOTH: case GL_POINT_SMOOTH: case GL_MULTISAMPLE: return;
  default: break;
  }
  if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) {
    s.lights[cap - GL_LIGHT0].enabled = on;
    return;
  }
  // What is left goes to the driver, including switches not recorded here; for those gcIsEnabled
  // answers false.
  switch (cap) {
  case GL_BLEND: s.blend = on; break;
  case GL_DEPTH_TEST: s.depth_test = on; break;
  case GL_CULL_FACE: s.cull = on; break;
  case GL_SCISSOR_TEST: s.scissor = on; break;
  default: break;
  }
  if (on) d.Enable(cap);
  else d.Disable(cap);
}

// nullptr for a name that is not one of the eight lights; the callers then ignore the request.
GcLight* light(GLenum id) {
  if (id < GL_LIGHT0 || id >= GL_LIGHT0 + 8) return nullptr;
  return &s.lights[id - GL_LIGHT0].l;
}

} // namespace

// ---------------------------------------------------------------------------
// The entry points

bool glcore_is_es() { return ready() && ctx.es; }
// ES 3.0 and WebGL 2 can tell whether samples passed but not how many; desktop GL counts them.
bool glcore_has_sample_queries() { return ready() && !ctx.es; }
// Empty while nothing has failed. The pointer is into g_error, so copy the text to keep it.
const char* glcore_last_error() { return g_error.c_str(); }
// Must be called when the context goes away. ready() knows contexts by handle, and a new one may
// get the old one's handle; without the reset it would then be used with objects that no longer
// exist.
void glcore_context_deleted() { ctx = Context(); }

extern "C" {

void APIENTRY gcEnable(GLenum cap) {
  if (ready()) set_enabled(cap, true);
}
void APIENTRY gcDisable(GLenum cap) {
  if (ready()) set_enabled(cap, false);
}

GLboolean APIENTRY gcIsEnabled(GLenum cap) {
  if (!ready()) return GL_FALSE;
  bool on = false;
  switch (cap) {
  case GL_TEXTURE_2D: on = s.texture2d; break;
  case GL_LIGHTING: on = s.lighting; break;
  case GL_FOG: on = s.fog; break;
  case GL_ALPHA_TEST: on = s.alpha_test; break;
  case GL_COLOR_MATERIAL: on = s.color_material; break;
  case GL_TEXTURE_GEN_S: on = s.gen_s; break;
  case GL_TEXTURE_GEN_T: on = s.gen_t; break;
  case GL_BLEND: on = s.blend; break;
  case GL_DEPTH_TEST: on = s.depth_test; break;
  case GL_CULL_FACE: on = s.cull; break;
  case GL_SCISSOR_TEST: on = s.scissor; break;
  // Lights are the remaining recorded switches; other names answer false without asking the
  // driver.
  default:
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) on = s.lights[cap - GL_LIGHT0].enabled;
    break;
  }
  return on ? GL_TRUE : GL_FALSE;
}

// Maps GL's array names to the slots; nullptr for arrays that are not emulated, whose switches are
// then ignored.
static ClientArray* client_array(GLenum array) {
  switch (array) {
  case GL_VERTEX_ARRAY: return &s.arrays[A_POS];
  case GL_NORMAL_ARRAY: return &s.arrays[A_NORMAL];
  case GL_COLOR_ARRAY: return &s.arrays[A_COLOR];
  case GL_TEXTURE_COORD_ARRAY: return &s.arrays[A_TEX];
  default: return nullptr;
  }
}

void APIENTRY gcEnableClientState(GLenum array) {
  if (!ready()) return;
  if (ClientArray* a = client_array(array)) a->enabled = true;
}
void APIENTRY gcDisableClientState(GLenum array) {
  if (!ready()) return;
  if (ClientArray* a = client_array(array)) a->enabled = false;
}

void APIENTRY gcGetIntegerv(GLenum name, GLint* out) {
  if (!ready() || !out) return;
  switch (name) {
  // Answered from the emulated state: the driver's own alignment is held at 4 and would be the
  // wrong answer.
  case GL_UNPACK_ALIGNMENT: *out = s.unpack_alignment; return;
  case GL_TEXTURE_BINDING_2D: *out = GLint(s.bound_texture); return;
  // The three formats listed below are offered even without driver support, because
  // gcCompressedTexImage2D decodes them then. `out` must have room for as many values as this
  // count.
  case GL_NUM_COMPRESSED_TEXTURE_FORMATS: *out = 3; return;
  case GL_COMPRESSED_TEXTURE_FORMATS:
    out[0] = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    out[1] = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    out[2] = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    return;
  case GL_MATRIX_MODE: *out = s.mode == 0 ? GL_MODELVIEW : s.mode == 1 ? GL_PROJECTION : GL_TEXTURE; return;
  default: d.GetIntegerv(name, out); return;
  }
}

void APIENTRY gcGetFloatv(GLenum name, GLfloat* out) {
  if (!ready() || !out) return;
  switch (name) {
  // 64 bytes are the 16 floats of a matrix, in column order as GL returns them.
  case GL_MODELVIEW_MATRIX: std::memcpy(out, top(0).m, 64); return;
  case GL_PROJECTION_MATRIX: std::memcpy(out, top(1).m, 64); return;
  case GL_TEXTURE_MATRIX: std::memcpy(out, top(2).m, 64); return;
  case GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT:
    // Without the extension the driver would reject the question; 1 is the value that means no
    // anisotropic filtering.
    if (!ctx.anisotropic) {
      *out = 1;
      return;
    }
    [[fallthrough]];
  default: d.GetFloatv(name, out); return;
  }
}

#ifdef __EMSCRIPTEN__
// A browser names its WebGL renderer only through WEBGL_debug_renderer_info
// (GL_RENDERER is a fixed "WebKit WebGL"); 0 where it does not tell.
EM_JS(int, gc_web_renderer, (char* out, int size), {
  var gl = GL.currentContext && GL.currentContext.GLctx;
  var ext = gl && gl.getExtension("WEBGL_debug_renderer_info");
  var name = ext && gl.getParameter(ext.UNMASKED_RENDERER_WEBGL);
  if (!name) return 0;
  stringToUTF8(String(name), out, size);
  return 1;
});
#endif

const GLubyte* APIENTRY gcGetString(GLenum name) {
  if (!ready()) return nullptr;
  // Core profiles refuse this name, and the list differs from the driver's anyway. The pointer
  // holds until the context changes.
  if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte*>(ctx.extensions.c_str());
#ifdef __EMSCRIPTEN__
  // The real renderer, so that a software one (SwiftShader) is told as
  // natively and drawn the same way (no anisotropic filtering).
  static char renderer[256];
  if (name == GL_RENDERER && gc_web_renderer(renderer, sizeof renderer)) return reinterpret_cast<const GLubyte*>(renderer);
#endif
  return d.GetString(name);
}

void APIENTRY gcViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (!ready()) return;
  // Recorded as well as passed on, since the width of wide lines depends on it.
  s.viewport[0] = x, s.viewport[1] = y, s.viewport[2] = w, s.viewport[3] = h;
  d.Viewport(x, y, w, h);
}
void APIENTRY gcScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (!ready()) return;
  s.scissor_box[0] = x, s.scissor_box[1] = y, s.scissor_box[2] = w, s.scissor_box[3] = h;
  d.Scissor(x, y, w, h);
}
void APIENTRY gcClear(GLbitfield mask) {
  if (ready()) d.Clear(mask);
}
void APIENTRY gcClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  if (!ready()) return;
  s.clear_color[0] = r, s.clear_color[1] = g, s.clear_color[2] = b, s.clear_color[3] = a;
  d.ClearColor(r, g, b, a);
}
void APIENTRY gcBlendFunc(GLenum src, GLenum dst) {
  if (!ready()) return;
  s.blend_src = src, s.blend_dst = dst;
  d.BlendFunc(src, dst);
}
void APIENTRY gcDepthMask(GLboolean on) {
  if (!ready()) return;
  s.depth_mask = on;
  d.DepthMask(on);
}
void APIENTRY gcDepthFunc(GLenum func) {
  if (!ready()) return;
  s.depth_func = func;
  d.DepthFunc(func);
}
void APIENTRY gcCullFace(GLenum face) {
  if (!ready()) return;
  s.cull_mode = face;
  d.CullFace(face);
}
void APIENTRY gcShadeModel(GLenum) {} // smooth only: the engine asks for nothing else
void APIENTRY gcAlphaFunc(GLenum func, GLclampf ref) {
  s.alpha_func = func;
  s.alpha_ref = ref;
}
void APIENTRY gcLineWidth(GLfloat width) {
  // Zero and negative widths are errors in GL and leave the old width in place.
  if (width > 0) s.line_width = width;
}
void APIENTRY gcFinish() {
  if (ready()) d.Finish();
}
void APIENTRY gcPixelStorei(GLenum name, GLint value) {
  if (!ready()) return;
  // The driver must not see this value: it receives converted RGBA8 rows, not the caller's.
  if (name == GL_UNPACK_ALIGNMENT) s.unpack_alignment = value; // applied while converting uploads
  else d.PixelStorei(name, value);
}
void APIENTRY gcReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out) {
  if (ready()) d.ReadPixels(x, y, w, h, format, type, out);
}
void APIENTRY gcReadBuffer(GLenum mode) {
  if (ready()) d.ReadBuffer(mode);
}

// The mask is ignored and the whole state saved, so a pop also restores groups the caller did not
// name.
void APIENTRY gcPushAttrib(GLbitfield) {
  if (!ready()) return;
  State saved = s;
  // These are not put back by a pop, so there is no need to hold copies of them on the stack.
  saved.verts.clear();
  saved.element_copies.clear();
  saved.textures.clear();
  g_attrib_stack.push_back(std::move(saved));
}

void APIENTRY gcPopAttrib() {
  if (!ready() || g_attrib_stack.empty()) return;
  // The saved state is completed with the current values of what must survive, then takes the
  // place of `s` as a whole. A field not named below goes back to its value at the push, among
  // them the matrix mode and the current colour.
  State saved = std::move(g_attrib_stack.back());
  g_attrib_stack.pop_back();
  // What is not an attribute stays as it is now: matrices, objects, arrays.
  for (int m = 0; m < 3; m++) saved.stack[m] = std::move(s.stack[m]);
  saved.inside = s.inside;
  saved.prim = s.prim;
  saved.verts = std::move(s.verts);
  // These describe objects that exist in the driver now; the saved state holds them empty.
  saved.element_copies = std::move(s.element_copies);
  saved.textures = std::move(s.textures);
  std::copy(std::begin(s.arrays), std::end(s.arrays), std::begin(saved.arrays));
  saved.array_buffer = s.array_buffer;
  saved.element_buffer = s.element_buffer;
  saved.unpack_alignment = s.unpack_alignment;
  // The texture may have been deleted since the push; binding its old name would create a new,
  // empty texture.
  if (!saved.textures.count(saved.bound_texture)) saved.bound_texture = 0;
  s = std::move(saved);
  // The driver does not follow the assignment, so its part of the state is sent again. This has to
  // come after it, since gcIsEnabled reads `s`.
  for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST}) {
    bool on = gcIsEnabled(cap);
    if (on) d.Enable(cap);
    else d.Disable(cap);
  }
  d.BlendFunc(s.blend_src, s.blend_dst);
  d.DepthFunc(s.depth_func);
  d.DepthMask(s.depth_mask);
  d.CullFace(s.cull_mode);
  d.ClearColor(s.clear_color[0], s.clear_color[1], s.clear_color[2], s.clear_color[3]);
  d.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  d.Scissor(s.scissor_box[0], s.scissor_box[1], s.scissor_box[2], s.scissor_box[3]);
  d.BindTexture(GL_TEXTURE_2D, s.bound_texture);
}

// As with gcPushAttrib the mask is ignored: arrays, buffer bindings and the unpack alignment are
// saved together.
void APIENTRY gcPushClientAttrib(GLbitfield) {
  if (!ready()) return;
  ClientSaved c;
  std::copy(std::begin(s.arrays), std::end(s.arrays), std::begin(c.arrays));
  c.array_buffer = s.array_buffer;
  c.element_buffer = s.element_buffer;
  c.unpack_alignment = s.unpack_alignment;
  g_client_stack.push_back(c);
}

void APIENTRY gcPopClientAttrib() {
  if (!ready() || g_client_stack.empty()) return;
  ClientSaved c = g_client_stack.back();
  g_client_stack.pop_back();
  // Each array brings its own buffer name along, so the bindings restored below do not alter which
  // buffers the arrays read.
  std::copy(std::begin(c.arrays), std::end(c.arrays), std::begin(s.arrays));
  s.unpack_alignment = c.unpack_alignment;
  // Through the entry point, so that the record and the driver change together, and the element
  // buffer is bound within the back end's vertex array object.
  gcBindBuffer(GL_ARRAY_BUFFER, c.array_buffer);
  gcBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.element_buffer);
}

void APIENTRY gcMatrixMode(GLenum mode) {
  if (!ready()) return;
  // Any other mode selects the modelview stack.
  s.mode = mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0;
}
void APIENTRY gcLoadIdentity() {
  if (ready()) cur() = gc_identity();
}
void APIENTRY gcPushMatrix() {
  if (!ready()) return;
  auto& st = s.stack[s.mode];
  // The modelview stack holds up to 32 matrices and the others 4; a push on a full stack is
  // ignored.
  if (st.size() < (s.mode == 0 ? 32u : 4u)) st.push_back(st.back());
}
void APIENTRY gcPopMatrix() {
  if (!ready()) return;
  auto& st = s.stack[s.mode];
  // The last matrix stays, since cur() needs one.
  if (st.size() > 1) st.pop_back();
}
void APIENTRY gcTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  // Multiplied on the right, so of several calls the last one written acts on the vertices first.
  // The product is a new matrix, complete before it overwrites the current one.
  if (ready()) cur() = gc_mul(cur(), gc_translate(x, y, z));
}
void APIENTRY gcRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  if (ready()) cur() = gc_mul(cur(), gc_rotate(angle, x, y, z));
}
void APIENTRY gcScalef(GLfloat x, GLfloat y, GLfloat z) {
  if (ready()) cur() = gc_mul(cur(), gc_scale(x, y, z));
}
void APIENTRY gcuPerspective(GLdouble fovy, GLdouble aspect, GLdouble znear, GLdouble zfar) {
  // Degenerate arguments leave the matrix as it is. The angle is halved and turned into radians in
  // one step: 90 degrees * pi / 360 is pi / 4.
  if (ready() && znear != zfar && aspect != 0 && std::sin(fovy * M_PI / 360) != 0)
    cur() = gc_mul(cur(), gc_perspective(fovy, aspect, znear, zfar));
}
void APIENTRY gcuOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top_) {
  // A near and far of -1 and 1, as gluOrtho2D has it, so that vertices at z = 0 lie in the middle
  // of the depth range.
  if (ready() && left != right && bottom != top_) cur() = gc_mul(cur(), gc_ortho(left, right, bottom, top_, -1, 1));
}
void APIENTRY gcuLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
                        GLdouble uy, GLdouble uz) {
  if (ready()) cur() = gc_mul(cur(), gc_look_at(ex, ey, ez, cx, cy, cz, ux, uy, uz));
}

// Nothing is drawn until gcEnd; vertices given outside such a pair are ignored. A second gcBegin
// without gcEnd throws away what was collected.
void APIENTRY gcBegin(GLenum mode) {
  s.inside = true;
  s.prim = mode;
  s.verts.clear();
}
void APIENTRY gcEnd() {
  if (!s.inside) return;
  // Cleared before drawing. The vertices are dropped even when no context is current, so they
  // cannot turn up in a later draw.
  s.inside = false;
  if (ready()) flush_immediate(s.prim, s.verts);
  s.verts.clear();
}
void APIENTRY gcVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!s.inside) return;
  // Takes the normal, colour and coordinate current at this moment, so they must be set before the
  // vertex they belong to.
  float v[12] = {x, y, z, s.normal[0], s.normal[1], s.normal[2], s.color[0], s.color[1], s.color[2], s.color[3], s.tex[0], s.tex[1]};
  s.verts.insert(s.verts.end(), v, v + 12);
}
void APIENTRY gcVertex2f(GLfloat x, GLfloat y) { gcVertex3f(x, y, 0); }
void APIENTRY gcNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  s.normal[0] = x, s.normal[1] = y, s.normal[2] = z;
}
void APIENTRY gcColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  s.color[0] = r, s.color[1] = g, s.color[2] = b, s.color[3] = a;
  // Keeps the material in step, so that a later draw without colour material still uses the last
  // colour.
  apply_colour_material();
}
void APIENTRY gcColor3f(GLfloat r, GLfloat g, GLfloat b) { gcColor4f(r, g, b, 1); }
void APIENTRY gcTexCoord2f(GLfloat u, GLfloat v) {
  s.tex[0] = u, s.tex[1] = v;
}

static void set_pointer(Attr a, GLint size, GLenum type, GLsizei stride, const void* p) {
  ClientArray& c = s.arrays[a];
  c.size = size;
  c.type = type;
  c.stride = stride;
  c.pointer = p;
  // The buffer bound now belongs to the array from here on; binding another later does not change
  // it. The buffer must therefore be bound before the pointer call.
  c.buffer = s.array_buffer;
}
void APIENTRY gcVertexPointer(GLint size, GLenum type, GLsizei stride, const void* p) {
  set_pointer(A_POS, size, type, stride, p);
}
// Normals have three components by definition, so GL passes no size.
void APIENTRY gcNormalPointer(GLenum type, GLsizei stride, const void* p) { set_pointer(A_NORMAL, 3, type, stride, p); }
void APIENTRY gcColorPointer(GLint size, GLenum type, GLsizei stride, const void* p) {
  set_pointer(A_COLOR, size, type, stride, p);
}
void APIENTRY gcTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* p) {
  set_pointer(A_TEX, size, type, stride, p);
}

void APIENTRY gcDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (!ready() || count <= 0 || first < 0 || !s.arrays[A_POS].enabled) return;
  // ES 3.0 and core profiles have no quads, and wide lines cannot be relied on, so these are
  // collected vertex by vertex. That takes arrays in memory: if one lives in a buffer, nothing is
  // drawn.
  if (mode == GL_QUADS || (mode == GL_LINES && wide())) {
    std::vector<float> v(size_t(count) * 12);
    for (GLsizei i = 0; i < count; i++)
      if (!fetch_vertex(uint32_t(first + i), &v[size_t(i) * 12])) return;
    flush_immediate(mode, v);
  } else {
    if (!use_program(false)) return;
    // Copies from vertex 0, not from `first`, because the driver counts from the start of the
    // array: first 10 and count 6 copy 16 vertices, of which it reads 10 to 15.
    bind_arrays(uint32_t(first + count));
    d.DrawArrays(mode, first, count);
  }
  // Reached after either way of drawing, with the number of the last vertex drawn.
  keep_last_colour(uint32_t(first + count - 1));
}

void APIENTRY gcDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (!ready() || count <= 0 || !s.arrays[A_POS].enabled) return;
  // The indices as numbers, where they are needed: arrays from memory (how
  // many vertices to copy) or primitives drawn here.
  const uint8_t* idx = nullptr;
  if (s.element_buffer) {
    auto it = s.element_copies.find(s.element_buffer);
    if (it != s.element_copies.end()) {
      // With an element buffer bound, `indices` is a byte offset into it rather than an address.
      size_t off = reinterpret_cast<size_t>(indices);
      // The copy has to be long enough for the offset; otherwise idx stays null and the indices
      // count as unknown.
      if (off <= it->second.size()) idx = it->second.data() + off;
    }
  } else {
    idx = static_cast<const uint8_t*>(indices);
  }
  const size_t isz = type_size(type);
  // Call this only with idx set. Types other than int and short are read as bytes.
  auto index = [&](GLsizei i) -> uint32_t {
    if (type == GL_UNSIGNED_INT) return reinterpret_cast<const uint32_t*>(idx)[i];
    if (type == GL_UNSIGNED_SHORT) return reinterpret_cast<const uint16_t*>(idx)[i];
    return idx[i];
  };
  if (mode == GL_QUADS || (mode == GL_LINES && wide())) {
    if (!idx) return;
    std::vector<float> v(size_t(count) * 12);
    for (GLsizei i = 0; i < count; i++)
      if (!fetch_vertex(index(i), &v[size_t(i) * 12])) return;
    flush_immediate(mode, v);
    keep_last_colour(index(count - 1));
    return;
  }
  uint32_t vertices = 0;
  if (any_memory_array()) {
    if (!idx) return; // indices in a buffer this back end never saw filled
    // The highest index plus one, since vertices are copied from 0 on: indices 0, 5, 2 need 6
    // vertices.
    for (GLsizei i = 0; i < count; i++) vertices = std::max(vertices, index(i) + 1);
  }
  if (!use_program(false)) return;
  // A count of 0 does no harm here: it occurs when no enabled array is in memory, and the copying
  // branch is then not entered.
  bind_arrays(vertices);
  // The caller's element buffer is already bound in the vertex array object by gcBindBuffer, so
  // the offset can be passed as it came.
  if (s.element_buffer) {
    d.DrawElements(mode, count, type, indices);
  } else {
    // Indices in client memory are refused by core profiles and WebGL, so they go through the back
    // end's own buffer.
    d.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ctx.index_stream);
    d.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(count) * isz), indices, GL_STREAM_DRAW);
    d.DrawElements(mode, count, type, nullptr);
    // s.element_buffer is 0 on this path, so unbinding restores the state it describes.
    d.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  if (idx) keep_last_colour(index(count - 1));
}

void APIENTRY gcGenBuffers(GLsizei n, GLuint* names) {
  if (ready()) d.GenBuffers(n, names);
}
void APIENTRY gcBindBuffer(GLenum target, GLuint name) {
  if (!ready()) return;
  if (target == GL_ARRAY_BUFFER) s.array_buffer = name;
  if (target == GL_ELEMENT_ARRAY_BUFFER) {
    s.element_buffer = name;
    // The element binding is part of the vertex array object, unlike the array buffer binding, so
    // the back end's object must be current when it changes.
    d.BindVertexArray(ctx.vao);
  }
  d.BindBuffer(target, name);
}
void APIENTRY gcBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  if (!ready()) return;
  if (target == GL_ELEMENT_ARRAY_BUFFER && s.element_buffer) {
    // The indices are kept in memory because ES and WebGL cannot simply read them back from the
    // driver. They are needed to find the highest index and to expand quads and wide lines.
    auto& copy = s.element_copies[s.element_buffer];
    if (data) copy.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    else copy.assign(size_t(size), 0);
  }
  d.BufferData(target, size, data, usage);
}
void APIENTRY gcDeleteBuffers(GLsizei n, const GLuint* names) {
  if (!ready()) return;
  for (GLsizei i = 0; i < n; i++) {
    s.element_copies.erase(names[i]);
    // GL unbinds a deleted buffer by itself; the record follows.
    if (s.array_buffer == names[i]) s.array_buffer = 0;
    if (s.element_buffer == names[i]) s.element_buffer = 0;
    for (auto& a : s.arrays)
      if (a.buffer == names[i]) a.buffer = 0, a.pointer = nullptr;
  }
  d.DeleteBuffers(n, names);
}

void APIENTRY gcLightf(GLenum id, GLenum name, GLfloat value) {
  // Values are stored as given; they reach the shader as uniforms at the next lit draw.
  GcLight* l = light(id);
  if (!l) return;
  switch (name) {
  case GL_SPOT_CUTOFF: l->spot_cutoff = value; break;
  case GL_SPOT_EXPONENT: l->spot_exponent = value; break;
  case GL_CONSTANT_ATTENUATION: l->attenuation[0] = value; break;
  case GL_LINEAR_ATTENUATION: l->attenuation[1] = value; break;
  case GL_QUADRATIC_ATTENUATION: l->attenuation[2] = value; break;
  default: break;
  }
}
void APIENTRY gcLightfv(GLenum id, GLenum name, const GLfloat* v) {
  GcLight* l = light(id);
  if (!l || !v || !ready()) return;
  switch (name) {
  // 16 bytes are four floats, so `v` must hold that many for the colours and the position.
  case GL_AMBIENT: std::memcpy(l->ambient, v, 16); break;
  case GL_DIFFUSE: std::memcpy(l->diffuse, v, 16); break;
  case GL_SPECULAR: std::memcpy(l->specular, v, 16); break;
  case GL_POSITION: gc_transform(top(0), v, l->position); break; // into eye space now, as GL does
  case GL_SPOT_DIRECTION: {
    // A w of 0 leaves out the translation, as a direction has none. Like the position, it is fixed
    // by the modelview matrix at the time of this call, so later matrix changes do not move the
    // light.
    float in[4] = {v[0], v[1], v[2], 0}, out[4];
    gc_transform(top(0), in, out);
    std::memcpy(l->spot_direction, out, 12);
    break;
  }
  // Single values passed by pointer take the scalar route.
  default: gcLightf(id, name, v[0]); break;
  }
}
// The face is ignored, as there is one material for both sides.
void APIENTRY gcMaterialfv(GLenum, GLenum name, const GLfloat* v) {
  if (!v) return;
  GcMaterial& m = s.material;
  switch (name) {
  case GL_AMBIENT: std::memcpy(m.ambient, v, 16); break;
  case GL_DIFFUSE: std::memcpy(m.diffuse, v, 16); break;
  case GL_AMBIENT_AND_DIFFUSE: std::memcpy(m.ambient, v, 16), std::memcpy(m.diffuse, v, 16); break;
  case GL_SPECULAR: std::memcpy(m.specular, v, 16); break;
  case GL_EMISSION: std::memcpy(m.emission, v, 16); break;
  // GL's range for the exponent is 0 to 128; it refuses others where this takes the nearest limit.
  case GL_SHININESS: m.shininess = std::clamp(v[0], 0.0f, 128.0f); break;
  default: break;
  }
}
void APIENTRY gcMateriali(GLenum face, GLenum name, GLint value) {
  GLfloat f = GLfloat(value);
  // The exponent is the one material value that makes sense as a single integer.
  if (name == GL_SHININESS) gcMaterialfv(face, name, &f);
}
void APIENTRY gcColorMaterial(GLenum, GLenum mode) {
  s.color_material_mode = mode;
  // The newly chosen material colours take the current colour at once if colour material is on.
  apply_colour_material();
}
void APIENTRY gcFogi(GLenum name, GLint value) {
  // The mode is a GL constant and is stored without the detour through float; the distances and
  // the density go on to gcFogf.
  if (name == GL_FOG_MODE) s.fog_mode = GLenum(value);
  else gcFogf(name, GLfloat(value));
}
void APIENTRY gcFogf(GLenum name, GLfloat value) {
  switch (name) {
  case GL_FOG_DENSITY: s.fog_density = value; break;
  case GL_FOG_START: s.fog_start = value; break;
  case GL_FOG_END: s.fog_end = value; break;
  // GL constants of this size pass through a float unchanged.
  case GL_FOG_MODE: s.fog_mode = GLenum(value); break;
  default: break;
  }
}
void APIENTRY gcFogfv(GLenum name, const GLfloat* v) {
  if (!v) return;
  // The colour is the one fog parameter with four values; the others are read from v[0].
  if (name == GL_FOG_COLOR) std::memcpy(s.fog_color, v, 16);
  else gcFogf(name, v[0]);
}
void APIENTRY gcTexGeni(GLenum coord, GLenum name, GLint value) {
  if (name != GL_TEXTURE_GEN_MODE) return;
  // Only the sphere map is drawn; another mode leaves the coordinate as given.
  if (coord == GL_S) s.sphere_s = value == GL_SPHERE_MAP;
  if (coord == GL_T) s.sphere_t = value == GL_SPHERE_MAP;
}

void APIENTRY gcGenTextures(GLsizei n, GLuint* names) {
  if (!ready()) return;
  d.GenTextures(n, names);
  // A fresh entry also replaces what was noted under a name the driver hands out again.
  for (GLsizei i = 0; i < n; i++) s.textures[names[i]] = TexInfo();
}
void APIENTRY gcDeleteTextures(GLsizei n, const GLuint* names) {
  if (!ready()) return;
  for (GLsizei i = 0; i < n; i++) {
    s.textures.erase(names[i]);
    // GL falls back to texture 0 when the bound one is deleted; the record must do the same, or
    // texture_complete would look up a name that is gone.
    if (s.bound_texture == names[i]) s.bound_texture = 0;
  }
  d.DeleteTextures(n, names);
}
void APIENTRY gcBindTexture(GLenum target, GLuint name) {
  if (!ready()) return;
  // One binding is recorded whatever the target, and uploads and parameters are noted under it.
  s.bound_texture = name;
  d.BindTexture(target, name);
}
void APIENTRY gcTexParameteri(GLenum target, GLenum name, GLint value) {
  if (!ready()) return;
  if (name == GL_GENERATE_MIPMAP) return; // levels come from the caller or gluBuild2DMipmaps
  // GL_CLAMP is gone from ES and core profiles; clamping to the edge is the nearest mode left.
  if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP) value = GL_CLAMP_TO_EDGE;
  // These two decide in texture_complete how many levels the texture must have.
  if (TexInfo* t = bound_info()) {
    if (name == GL_TEXTURE_MIN_FILTER) t->min_filter = value;
    if (name == GL_TEXTURE_MAX_LEVEL) t->max_level = value;
  }
  d.TexParameteri(target, name, value);
}
void APIENTRY gcTexParameterf(GLenum target, GLenum name, GLfloat value) {
  if (!ready()) return;
  // Without the extension the driver would answer with an error.
  if (name == GL_TEXTURE_MAX_ANISOTROPY_EXT && !ctx.anisotropic) return;
  // Parameters with whole values take the integer route, so that the replacement of GL_CLAMP and
  // the notes for texture_complete apply to them too.
  if (name == GL_TEXTURE_MIN_FILTER || name == GL_TEXTURE_MAG_FILTER || name == GL_TEXTURE_WRAP_S ||
      name == GL_TEXTURE_WRAP_T || name == GL_TEXTURE_MAX_LEVEL)
    gcTexParameteri(target, name, GLint(value));
  else d.TexParameterf(target, name, value);
}

void APIENTRY gcTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                           GLenum format, GLenum type, const void* pixels) {
  if (!ready() || w <= 0 || h <= 0) return;
  std::vector<uint8_t> rgba;
  if (!to_rgba(internal, w, h, format, type, pixels, rgba)) {
    // The level is not noted, so the texture stays incomplete and is drawn as if there were none.
    if (g_error.empty()) g_error = "a texture format the back end does not take";
    return;
  }
  // One internal format for all uploads: the luminance and alpha formats do not exist in core
  // profiles, and to_rgba has already worked their effect into the pixels.
  d.TexImage2D(target, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  note_level(level, w, h);
}

void APIENTRY gcCompressedTexImage2D(GLenum target, GLint level, GLenum format, GLsizei w, GLsizei h, GLint border,
                                     GLsizei size, const void* data) {
  if (!ready() || w <= 0 || h <= 0 || size < 0) return;
  // The blocks go to the driver as they are if it takes them, otherwise decoded into RGBA8. A
  // failed decode returns before the level is noted.
  if (ctx.s3tc) {
    d.CompressedTexImage2D(target, level, format, w, h, 0, size, data);
  } else {
    std::vector<uint8_t> rgba;
    if (!gc_decode_dxt(format, w, h, static_cast<const uint8_t*>(data), size_t(size), rgba)) return;
    d.TexImage2D(target, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  note_level(level, w, h);
}

// Stands in for gluBuild2DMipmaps: returns 0 on success and a GL error code otherwise. Level 0 is
// uploaded from here and the driver makes the smaller ones.
GLint APIENTRY gcuBuild2DMipmaps(GLenum target, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type,
                                 const void* pixels) {
  if (!ready()) return GL_INVALID_OPERATION;
  if (w <= 0 || h <= 0) return GL_INVALID_VALUE;
  std::vector<uint8_t> rgba;
  if (!to_rgba(internal, w, h, format, type, pixels, rgba)) return GL_INVALID_ENUM;
  // Sizes that are not powers of two are scaled to the nearest power of two
  // first (mipmapped textures of old GL had to be).
  auto pow2 = [](int v) {
    int p = 1;
    while (p * 2 <= v) p *= 2;
    // Takes the nearer power, and the lower one on a tie: 100 lies 36 above 64 and 28 below 128
    // and becomes 128, while 96 becomes 64.
    return (v - p > p * 2 - v) ? p * 2 : p;
  };
  int W = pow2(w), H = pow2(h);
  if (W != w || H != h) {
    std::vector<uint8_t> scaled(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // the mean of the source pixels the target pixel covers
        int x0 = x * w / W, x1 = std::max(x0 + 1, (x + 1) * w / W);
        // When enlarging, the integer division can give an empty range; taking at least one pixel
        // avoids a division by zero below. From 7 to 8 rows, target row 0 would cover 0 to 0 and
        // takes row 0 instead. From 5 to 4, the last target row covers rows 3 and 4.
        int y0 = y * h / H, y1 = std::max(y0 + 1, (y + 1) * h / H);
        for (int c = 0; c < 4; c++) {
          int sum = 0;
          for (int yy = y0; yy < y1; yy++)
            for (int xx = x0; xx < x1; xx++) sum += rgba[(size_t(yy) * w + xx) * 4 + c];
          // Half the number of pixels is added before dividing, which rounds to the nearest: 10
          // and 13 give (23 + 1) / 2 = 12.
          scaled[(size_t(y) * W + x) * 4 + c] = uint8_t((sum + (x1 - x0) * (y1 - y0) / 2) / ((x1 - x0) * (y1 - y0)));
        }
      }
    rgba.swap(scaled);
  }
  d.TexImage2D(target, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Works on the texture bound in the driver, so it has to follow the upload of level 0.
  d.GenerateMipmap(target);
  note_level(0, W, H);
  // The driver has filled the whole chain, so all levels are marked at once and the texture counts
  // as complete under a mipmapping filter.
  if (TexInfo* t = bound_info()) t->levels = 0xffffffffu;
  return 0;
}

void APIENTRY gcGenFramebuffers(GLsizei n, GLuint* names) {
  if (ready()) d.GenFramebuffers(n, names);
}
void APIENTRY gcBindFramebuffer(GLenum target, GLuint name) {
  // Framebuffers, renderbuffers and queries exist in the same form in all three kinds of GL, so
  // these calls go straight through, and nothing about them is recorded or restored by
  // gcPopAttrib.
  if (ready()) d.BindFramebuffer(target, name);
}
void APIENTRY gcFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  if (ready()) d.FramebufferTexture2D(target, attachment, textarget, texture, level);
}
void APIENTRY gcGenRenderbuffers(GLsizei n, GLuint* names) {
  if (ready()) d.GenRenderbuffers(n, names);
}
void APIENTRY gcBindRenderbuffer(GLenum target, GLuint name) {
  if (ready()) d.BindRenderbuffer(target, name);
}
void APIENTRY gcRenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
  if (ready()) d.RenderbufferStorage(target, format, w, h);
}
void APIENTRY gcFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbtarget, GLuint rb) {
  if (ready()) d.FramebufferRenderbuffer(target, attachment, rbtarget, rb);
}
GLenum APIENTRY gcCheckFramebufferStatus(GLenum target) {
  // 0 is not GL_FRAMEBUFFER_COMPLETE, so without a context a caller's check fails as it should.
  return ready() ? d.CheckFramebufferStatus(target) : 0;
}
void APIENTRY gcDeleteFramebuffers(GLsizei n, const GLuint* names) {
  if (ready()) d.DeleteFramebuffers(n, names);
}
void APIENTRY gcDeleteRenderbuffers(GLsizei n, const GLuint* names) {
  if (ready()) d.DeleteRenderbuffers(n, names);
}
void APIENTRY gcBlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                                GLbitfield mask, GLenum filter) {
  if (ready()) d.BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}
void APIENTRY gcGenQueries(GLsizei n, GLuint* names) {
  if (ready()) d.GenQueries(n, names);
}
void APIENTRY gcBeginQuery(GLenum target, GLuint name) {
  if (ready()) d.BeginQuery(target, name);
}
void APIENTRY gcEndQuery(GLenum target) {
  if (ready()) d.EndQuery(target);
}
void APIENTRY gcGetQueryObjectuiv(GLuint name, GLenum pname, GLuint* out) {
  // Without a context `out` is left untouched, so a caller that polls for a result should give it
  // a value first.
  if (ready()) d.GetQueryObjectuiv(name, pname, out);
}

} // extern "C"
