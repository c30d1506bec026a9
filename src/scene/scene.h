// The scene engine (Vantrel): scene records, the scene file (loader and
// writer), preparation, camera and key tracks, the renderer and particles.
// This is the engine's one public header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h" // BlendCode, the values of VTL_MATERIAL::blend

// ---------------------------------------------------------------------------
// Records. Fields keep the order of the scene model; arrays hang off pointer
// fields and are sized by count fields of the same record.

// One byte: 0 false, any other value true. The loader keeps the byte as the
// file holds it, so a Boolean is a byte, not a C++ bool.
typedef uint8_t VTL_BOOL;

// Short string: a length byte and room for 255 characters (256 bytes).
struct VTL_STRING {
  uint8_t len;
  char text[255];
};

struct VTL_VECTOR {
  float x, y, z;
};
struct VTL_RGB {
  float red, green, blue;
};
struct VTL_RGBA {
  float red, green, blue, alpha;
};
struct VTL_TEXTCOORD {
  float u, v;
};
// Three vertex indices, corners 0, 1 and 2.
struct VTL_FACE {
  int32_t a, b, c;
};
// Plane a*x + b*y + c*z + d = 0.
struct VTL_PLANE {
  float a, b, c, d;
};
struct VTL_KEYVECTOR {
  int32_t time;
  float x, y, z;
};
// A rotation key: time, then the four Singles of a quaternion as stored.
struct VTL_KEYQUAT {
  int32_t time;
  float q[4];
};
struct VTL_MATRIX {
  float m[4][4];
};
struct VTL_FOGPARAM {
  float density, start, end;
};

// Capacities of the model: the declared sizes of its arrays and tables.
constexpr int32_t VTL_MAX_ELEMENTS = 500001; // any one per-object or track array, the particle pool
constexpr int32_t VTL_MAX_MATERIALS = 5001;
constexpr int32_t VTL_MAX_OBJECTS = 8001;
constexpr int32_t VTL_LIGHTS = 8;

struct VTL_LIGHT {
  VTL_STRING name;
  VTL_VECTOR pos;
  int32_t positioncount;
  VTL_RGB ambient;
  VTL_RGB diffuse;
  VTL_RGB specular;
  VTL_BOOL enabled;
  VTL_KEYVECTOR* positions;
};

// Material depth use (VTL_MATERIAL::depthtest); any other value leaves the
// previous object's depth state in force.
enum VtlDepthTest : uint8_t {
  VTL_DEPTH_TEST_AND_WRITE = 0,
  VTL_DEPTH_TEST_ONLY = 1,
  VTL_DEPTH_WRITE_ONLY = 2,
  VTL_DEPTH_OFF = 3,
};
// Material texture wrap (VTL_MATERIAL::texturewrap): 1 clamps to the edge,
// every other value repeats.
enum VtlWrap : uint8_t {
  VTL_WRAP_REPEAT = 0,
  VTL_WRAP_CLAMP = 1,
};

struct VTL_MATERIAL {
  VTL_STRING name;
  VTL_STRING texturename;
  float transparency;
  int32_t texturehandle;
  float utile;
  float vtile;
  uint8_t texturedepth;
  VTL_BOOL textured;
  VTL_RGB ambient;
  VTL_RGB diffuse;
  VTL_RGB specular;
  int32_t shine;
  VTL_STRING envmaptexture;
  VTL_BOOL envmap;
  int32_t envmaphandle;
  int32_t magtype;
  VTL_BOOL receivelight;
  float alphatest;
  uint8_t depthtest;   // VtlDepthTest
  uint8_t blend;       // BlendCode
  uint8_t texturewrap; // VtlWrap
  float constantalpha;
  float flaresize;
  VTL_BOOL reservedflag;
  uint8_t depthfunc;
  VTL_RGB envmapcolor;
  float envmapalpha;
  VTL_BOOL envmapblend;
};

struct VTL_PARTICLEDATA {
  VTL_BOOL particleenabled;
  VTL_VECTOR deltavector;
  VTL_VECTOR deltavectorspread;
  VTL_RGB color;
  VTL_RGB colorspread;
  uint8_t colorattrib;
  float power;
  float deltapower;
  int32_t newparticle;
  VTL_STRING particletexture;
  int32_t particlehandle;
  float size;
};

struct VTL_PARTICLE {
  VTL_BOOL free;
  VTL_VECTOR position;
  VTL_RGB color;
  VTL_VECTOR velocity;
  uint8_t colorattrib;
  float life;
  float decay;
  int32_t emitter;
};

struct VTL_OBJECT {
  uint8_t rendermode;
  VTL_BOOL hasnormals;
  VTL_BOOL hasuv;
  VTL_BOOL hascolors;
  VTL_BOOL visible;
  VTL_STRING name;
  int32_t vertexcount;
  int32_t facecount;
  int32_t material;
  int32_t positioncount;
  int32_t rotationcount;
  int32_t scalecount;
  int32_t stripcount;
  VTL_BOOL backfacecull;
  int32_t passno;
  uint8_t distancemode;
  int32_t indexbuffer;
  int32_t vertexbuffer;
  int32_t normalbuffer;
  int32_t uvbuffer;
  VTL_MATRIX matrix;
  VTL_VECTOR pivot;
  VTL_RGB flarecolor;
  VTL_PARTICLEDATA particledata;
  VTL_BOOL outline;
  VTL_BOOL reservedflag;
  VTL_VECTOR rotation;
  VTL_VECTOR offset;
  VTL_VECTOR texturescroll;
  uint16_t* strip;
  VTL_FACE* faces;
  VTL_FACE* unsplitfaces;
  VTL_VECTOR* vertices;
  VTL_RGB* colors;
  VTL_TEXTCOORD* uvs;
  VTL_VECTOR* normals;
  VTL_VECTOR* facenormals;
  VTL_KEYVECTOR* positions;
  VTL_KEYQUAT* rotations;
  VTL_KEYVECTOR* scales;
  VTL_PLANE* planes;
  VTL_FACE* neighbours;
  VTL_BOOL* lightvisible;
  VTL_BOOL* contour;
  VTL_VECTOR* facecenters;
  VTL_BOOL castshadow;
  VTL_BOOL usefactor;
  VTL_BOOL fogenabled;
  uint8_t fogmode;
  VTL_FOGPARAM fogparam;
  VTL_RGBA fogcolor;
};

struct VTL_SCENE {
  int32_t chunkcount;
  uint8_t versionmajor;
  uint8_t versionminor;
  VTL_STRING name;
  int32_t reserved;
  int32_t materialcount;
  int32_t objectcount;
  int32_t maxpassno;
  float camerafov;
  float cameranear;
  float camerafar;
  int32_t camerapositioncount;
  int32_t cameratargetcount;
  int32_t maxfacecount;
  int32_t volumequadcount;
  VTL_MATERIAL* materials;
  VTL_OBJECT* objects;
  VTL_KEYVECTOR* camerapositions;
  VTL_KEYVECTOR* cameratargets;
  VTL_VECTOR* camerapositionease;
  VTL_VECTOR* cameratargetease;
  VTL_PARTICLE* particles;
  void* volumearray;
  void* volumeindex;
  VTL_LIGHT lights[VTL_LIGHTS];
  void* reservedpointer;
  int32_t reservedcount;
  int32_t particlecount;
  float drawdistance;
  float shadowextrusion;
  float lightfactor;
};

// Short strings.
std::string vtl_str(const VTL_STRING& s);
// Longer texts are cut to 255 characters.
void vtl_setstr(VTL_STRING& s, std::string_view text);

// ---------------------------------------------------------------------------
// The scene file: chunks "F!" type id, then count, size, packed size and index
// (LongInts), then the payload.

// Element sizes of the 14 type codes.
extern const uint16_t vtl_typesize[14];

enum : uint8_t { VTL_GROUP_SCENE = 1, VTL_GROUP_MATERIAL, VTL_GROUP_OBJECT, VTL_GROUP_CAMERA, VTL_GROUP_LIGHT };
enum : uint8_t {
  VTL_CHUNK_FIELD = 1, // copied into one field of its record
  VTL_CHUNK_COUNT,     // a count field: 0..VTL_MAX_ELEMENTS
  VTL_CHUNK_TABLE,     // materialcount / objectcount: allocates the table
  VTL_CHUNK_ARRAY      // allocates an array of its own size
};

// One chunk id of the catalogue.
struct VTL_CHUNKINFO {
  uint8_t id;
  uint8_t type;      // type code written by the writer
  uint8_t group;     // VTL_GROUP_*: whose record the index selects
  uint8_t kind;      // VTL_CHUNK_*
  uint32_t offset;   // offset of the field (arrays: of the pointer field) in its record
  uint32_t size;     // field size in bytes; arrays: element size
  uint32_t countoffset; // arrays: offset of the count field that sizes the array
  const char* field; // field name
  const char* label; // arrays: allocation description (begins with a space)
};
// The catalogue entry of an id; null for the ids without a destination
// (0, 85, 100..255), whose payload is read and dropped.
const VTL_CHUNKINFO* vtl_chunkinfo(uint8_t id);

// Canonical order of the ids in each group, as the writer emits them.
extern const std::vector<uint8_t> vtl_canonical_scene, vtl_canonical_material, vtl_canonical_object,
    vtl_canonical_camera, vtl_canonical_light;

// Packed chunks. A non-zero packed size announces a packed payload of that
// many bytes. This engine packs with zlib and marks it so: the packed payload
// starts with the four bytes "VTZ1" and a zlib stream follows which expands to
// exactly the chunk's size field. The marker lives inside the payload of a
// chunk whose packed size is non-zero, which no chunk of the catalogue has in a
// plain file, so it cannot collide with any type, id or plain payload. A packed
// payload without the marker is another tool's packing and is refused.
constexpr char VTL_PACK_MARKER[4] = {'V', 'T', 'Z', '1'};

// What a load found; every rejection is also a log line.
struct VTL_LOADREPORT {
  bool opened = false;        // the file was opened and read
  int32_t chunks = 0;         // chunks found
  int32_t refused = 0;        // chunks refused (not stored)
  int32_t sizecorruptions = 0; // "Chunk size corruption !" lines
  int32_t hidden = 0;         // objects hidden by the consistency check
  int32_t droppedtracks = 0;  // camera or light tracks dropped by the check
  bool truncated = false;     // the file ended inside a chunk or a group
  // Nothing refused, truncated, hidden or dropped.
  bool sound() const { return opened && refused == 0 && hidden == 0 && droppedtracks == 0 && !truncated; }
};

// The scene load of the demo: reads the file into a zeroed scene, then
// prepares it (GL context current). A file that cannot be opened logs
// "File (name) not found." and stops the program with the run-time
// input/output error naming the file.
void vtl_loadscene(VTL_SCENE& scene, const char* filename);

// The file half alone, without preparation and without ending the program
// (tools, tests, fuzzing): false when the file cannot be opened or read.
// Needs no GL.
bool vtl_loadscenefile(VTL_SCENE& scene, const char* filename, VTL_LOADREPORT* report = nullptr);
// The same over bytes in memory; name is used in the log lines.
void vtl_loadscenememory(VTL_SCENE& scene, const uint8_t* data, size_t size, const char* name,
                         VTL_LOADREPORT* report = nullptr);

struct VTL_WRITEOPTIONS {
  bool pack = false;        // pack array chunks with zlib where it saves bytes
  uint32_t packmin = 256;   // only arrays of at least this many bytes
};
// The scene writer, the inverse of the loader: every chunk of the catalogue in
// canonical order (80 and 81 after an object's arrays, only when set);
// chunkcount is written as the number of chunks in the file. An object whose
// unsplitfaces or neighbours are missing gets its faces and computed
// neighbours. False (with a log line) when the scene is not writable: a count
// outside its capacity or an array missing behind a positive count.
bool vtl_writescene(const VTL_SCENE& scene, std::vector<uint8_t>& out, const VTL_WRITEOPTIONS& options = {});
bool vtl_writescene(const VTL_SCENE& scene, const char* filename, const VTL_WRITEOPTIONS& options = {});

// ---------------------------------------------------------------------------
// Building scenes in memory (content generators, tests). Every array comes
// from SYS_MemGet with the loader's labels, so a built scene is handled like
// a loaded one; a setter that replaces an array frees the old one. Setters
// log and return false for an object index outside the table or a length
// outside the capacity.

// Zeroes the scene and sets its name and the format version 1.2.
void vtl_newscene(VTL_SCENE& scene, std::string_view name);
// A new table of count records (the old one is freed). Materials start with
// utile = vtile = 1, white ambient and diffuse, constantalpha 1, magtype 3;
// objects start visible; everything else is zero.
VTL_MATERIAL* vtl_newmaterials(VTL_SCENE& scene, int32_t count);
VTL_OBJECT* vtl_newobjects(VTL_SCENE& scene, int32_t count);
// vertices, faces, unsplitfaces (a copy of faces) and neighbours (computed),
// with vertexcount and facecount.
bool vtl_setmesh(VTL_SCENE& scene, int32_t object, std::span<const VTL_VECTOR> vertices,
                 std::span<const VTL_FACE> faces);
// Per-vertex arrays: their length must equal vertexcount; each sets its flag.
bool vtl_setnormals(VTL_SCENE& scene, int32_t object, std::span<const VTL_VECTOR> normals);
bool vtl_setuvs(VTL_SCENE& scene, int32_t object, std::span<const VTL_TEXTCOORD> uvs);
bool vtl_setcolors(VTL_SCENE& scene, int32_t object, std::span<const VTL_RGB> colors);
bool vtl_setstrip(VTL_SCENE& scene, int32_t object, std::span<const uint16_t> strip);
// Replace faces alone (length must equal facecount).
bool vtl_setunsplitfaces(VTL_SCENE& scene, int32_t object, std::span<const VTL_FACE> faces);
bool vtl_setneighbours(VTL_SCENE& scene, int32_t object, std::span<const VTL_FACE> neighbours);
// Key tracks, with their counts.
bool vtl_setpositions(VTL_SCENE& scene, int32_t object, std::span<const VTL_KEYVECTOR> keys);
bool vtl_setrotations(VTL_SCENE& scene, int32_t object, std::span<const VTL_KEYQUAT> keys);
bool vtl_setscales(VTL_SCENE& scene, int32_t object, std::span<const VTL_KEYVECTOR> keys);
bool vtl_setcamera(VTL_SCENE& scene, std::span<const VTL_KEYVECTOR> positions,
                   std::span<const VTL_KEYVECTOR> targets);
bool vtl_setlightpositions(VTL_SCENE& scene, int32_t light, std::span<const VTL_KEYVECTOR> keys);
// For edge k of each face (corner k to corner k+1 mod 3) the face across it
// (sharing both vertex indices), or -1.
std::vector<VTL_FACE> vtl_neighbours(std::span<const VTL_FACE> faces);
// Frees every array of the scene (SYS_MemGet ones through the base library,
// the ease arrays through the heap) and zeroes it. GL buffer names are left
// alone. Do not call it on a scene that shares another scene's camera arrays.
void vtl_freescene(VTL_SCENE& scene);

// ---------------------------------------------------------------------------
// Preparation and scene textures (GL context current).

// Ease vectors, resets, maxpassno, then the four GL buffer objects per object.
void vtl_preparescene(VTL_SCENE& scene);
// The part without GL: ease vectors, the resets of offset and rotation, maxpassno.
void vtl_preparedata(VTL_SCENE& scene);
// Ease vectors of a track into ease (n entries): one sixth of the difference
// of the neighbouring keys; a one-key track gets (0, 0, 0).
void vtl_easevectors(const VTL_KEYVECTOR* keys, int32_t n, VTL_VECTOR* ease);
// Loads the textures the scene names through the texture manager; folder is
// a prefix without a trailing separator ("data").
void vtl_loadscenetextures(VTL_SCENE& scene, const char* folder);

// ---------------------------------------------------------------------------
// Tracks

// Camera of the last camera evaluation.
extern VTL_VECTOR vtl_eye, vtl_target;
// Segment selection: key is the first key of the segment to interpolate,
// or, when interpolate is false, the key whose value holds: key 0 at or
// before the first time, the last key at or after the last time. With times
// that do not ascend the last segment holding t wins; a t that no segment
// holds (NaN) takes the last key at or before it in track order, else key 0.
// Nothing outside keys[0..n-1] is read.
struct VTL_SEGMENT {
  int32_t key;
  bool interpolate;
};
VTL_SEGMENT vtl_tracksegment(const VTL_KEYVECTOR* keys, int32_t n, float t);
// A linear track at t (n >= 1).
VTL_VECTOR vtl_lineartrack(const VTL_KEYVECTOR* keys, int32_t n, float t);
// A camera track at t with its ease vectors (null ease: zero vectors).
VTL_VECTOR vtl_cameratrack(const VTL_KEYVECTOR* keys, const VTL_VECTOR* ease, int32_t n, float t);
// Camera position and target into vtl_eye and vtl_target; a scene without
// either track leaves them unchanged.
void vtl_evalcamera(const VTL_SCENE& scene, float t);
VTL_VECTOR vtl_evalobjectpos(const VTL_SCENE& scene, int32_t object, float t);
VTL_VECTOR vtl_evallightpos(const VTL_SCENE& scene, int32_t light, float t);

// ---------------------------------------------------------------------------
// Renderer

// Anisotropic filtering switch of the renderer (on by default).
extern bool vtl_anisotropy;
// World offset added to every object and particle emitter after rotation.
extern VTL_VECTOR vtl_offset;
// Clears colour, depth and stencil with the clear colour (0, 0, 0, 0).
void vtl_clear();
// What a scene was drawn with: the camera, and each light as GL was given
// it (its position in world space, set under the camera's view).
struct VTL_VIEWLIGHT {
  bool enabled = false;
  float ambient[4] = {}, diffuse[4] = {}, specular[4] = {}, position[4] = {};
};
struct VTL_VIEW {
  bool drawn = false; // false: the scene has no camera, nothing was drawn
  VTL_VECTOR eye{}, target{};
  VTL_VIEWLIGHT lights[VTL_LIGHTS];
};
// Draws the scene at scene time t and hands back the camera and lights it
// used; it leaves the camera's view on the model-view matrix. A scene
// without a camera position or target track logs "ZIVURARO: Scene not
// renderable without camera animation target and position track", draws
// nothing and hands back the camera as it was.
VTL_VIEW vtl_render(VTL_SCENE& scene, float t);
// Sets GL's lights as the view has them (positions taken through the current
// model-view matrix, so under the view's camera they land where they did).
void vtl_setlights(const VTL_VIEW& view);
// One object with its material (vtl_render sets blend, depth and alpha test).
void vtl_drawobject(VTL_SCENE& scene, int32_t index, float t);

// ---------------------------------------------------------------------------
// Particles

// A pool of count free slots, labelled scene name + " particle info ". When
// no block can be had (or count is outside 0..VTL_MAX_ELEMENTS) the program
// stops with run-time error 1.
void vtl_initparticles(VTL_SCENE& scene, int32_t count);
// Spawns, draws and advances the scene's particles (camera evaluated, its
// view on the modelview matrix). A scene without a pool draws nothing.
void vtl_particles(VTL_SCENE& scene, float t);

// The steps of vtl_particles on their own (no GL), for tools and tests.
// Billboard axes from vtl_eye and vtl_target; false when the camera looks
// exactly along the y axis.
bool vtl_billboardaxes(VTL_VECTOR& right, VTL_VECTOR& up);
void vtl_spawnparticles(VTL_SCENE& scene, float t);
void vtl_advanceparticles(VTL_SCENE& scene);
int32_t vtl_liveparticles(const VTL_SCENE& scene);
// One velocity component of a new particle: base plus (r - m) / 10000 with
// r = random(n), n = round(spread * 10000), m = round(spread * 5000). An empty
// range (n <= 0) still takes its draw, so the shared sequence stays in step,
// and gives the base alone.
float vtl_particlevelocity(float base, float spread, int32_t (*random)(int32_t));
