// The chunk catalogue of the scene file: where each chunk id goes, shared by
// the loader and the writer so the two cannot drift apart.
#include "scene/scene.h"

#include <algorithm>
#include <array>
#include <cstring>

// Describes how each chunk id of the scene file maps onto a field of the in-memory records, and
// holds the string helpers for those records. Macros turn field names into offsets and sizes, the
// catalogue collects one entry per id, and a 256-slot index makes the lookup by id direct. The
// loader takes an entry, adds its offset to the record chosen by group and index, and copies by
// kind. The canonical lists give an order of ids for each group. The size table here is indexed by
// type code; the loader multiplies an entry by the chunk's count, so type 6 with count 100 should
// announce 1200 bytes.
const uint16_t vtl_typesize[14] = {1, 1, 2, 4, 4, 8, 12, 16, 256, 12, 16, 20, 64, 1};

// The length comes from len alone, so the text needs no terminating zero.
std::string vtl_str(const VTL_STRING& s) { return std::string(s.text, s.len); }

// Text longer than the field is cut to fit without a log line; len holds the length after the cut.
void vtl_setstr(VTL_STRING& s, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), sizeof s.text);
  // Clearing the whole field first leaves zeros behind a shorter name, so no bytes of the previous
  // one remain.
  std::memset(&s, 0, sizeof s);
  s.len = static_cast<uint8_t>(n);
  std::memcpy(s.text, text.data(), n);
}

namespace {

// sizeof does not evaluate its operand, so the null pointer is never dereferenced. It also accepts
// f[0], which gives the size of one element.
#define FSIZE(T, f) static_cast<uint32_t>(sizeof(static_cast<T*>(nullptr)->f))
#define FOFF(T, f) static_cast<uint32_t>(offsetof(T, f))

// Field chunks of each group.
#define SC(id, type, f) {id, type, VTL_GROUP_SCENE, VTL_CHUNK_FIELD, FOFF(VTL_SCENE, f), FSIZE(VTL_SCENE, f), 0, #f, nullptr}
// Count kind: the loader checks the value against 0..VTL_MAX_ELEMENTS before it writes the field.
#define SCC(id, type, f) {id, type, VTL_GROUP_SCENE, VTL_CHUNK_COUNT, FOFF(VTL_SCENE, f), FSIZE(VTL_SCENE, f), 0, #f, nullptr}
// Table kind: storing the count also replaces the material or object table, so records loaded
// earlier into that table are lost.
#define SCT(id, type, f) {id, type, VTL_GROUP_SCENE, VTL_CHUNK_TABLE, FOFF(VTL_SCENE, f), FSIZE(VTL_SCENE, f), 0, #f, nullptr}
#define MC(id, type, f) {id, type, VTL_GROUP_MATERIAL, VTL_CHUNK_FIELD, FOFF(VTL_MATERIAL, f), FSIZE(VTL_MATERIAL, f), 0, #f, nullptr}
#define OC(id, type, f) {id, type, VTL_GROUP_OBJECT, VTL_CHUNK_FIELD, FOFF(VTL_OBJECT, f), FSIZE(VTL_OBJECT, f), 0, #f, nullptr}
#define OCC(id, type, f) {id, type, VTL_GROUP_OBJECT, VTL_CHUNK_COUNT, FOFF(VTL_OBJECT, f), FSIZE(VTL_OBJECT, f), 0, #f, nullptr}
// An array entry's size is that of one element, and its offset is that of the pointer in the
// record. The count's offset goes along so that the loader can compare the elements held with the
// elements promised. Labels start with a space because they are appended to the scene and object
// names.
#define OA(id, type, f, count, label)                                                                      \
  {id, type, VTL_GROUP_OBJECT, VTL_CHUNK_ARRAY, FOFF(VTL_OBJECT, f), FSIZE(VTL_OBJECT, f[0]),               \
   FOFF(VTL_OBJECT, count), #f, label}
// Camera arrays live in VTL_SCENE itself, so the offsets are relative to the scene and the chunk's
// index plays no part.
#define CA(id, type, f, count, label)                                                                      \
  {id, type, VTL_GROUP_CAMERA, VTL_CHUNK_ARRAY, FOFF(VTL_SCENE, f), FSIZE(VTL_SCENE, f[0]), FOFF(VTL_SCENE, count), \
   #f, label}
#define LC(id, type, f) {id, type, VTL_GROUP_LIGHT, VTL_CHUNK_FIELD, FOFF(VTL_LIGHT, f), FSIZE(VTL_LIGHT, f), 0, #f, nullptr}

// Each id may appear once: the index below is filled in order, so a second entry would silently
// replace the first.
const VTL_CHUNKINFO g_catalogue[] = {
    // Scene
    SC(87, 3, chunkcount),
    SC(1, 1, versionmajor),
    SC(2, 1, versionminor),
    SC(3, 8, name),
    SC(4, 3, reserved),
    SCT(5, 3, materialcount),
    SCT(6, 3, objectcount),
    SC(7, 4, camerafov),
    SC(8, 4, cameranear),
    SC(9, 4, camerafar),
    SCC(10, 3, camerapositioncount),
    SCC(11, 3, cameratargetcount),
    SC(84, 4, drawdistance),
    SC(90, 4, lightfactor),
    // Materials
    MC(12, 8, name),
    MC(13, 8, texturename),
    MC(14, 8, envmaptexture),
    MC(15, 4, transparency),
    MC(16, 4, utile),
    MC(17, 4, vtile),
    MC(18, 4, alphatest),
    MC(19, 4, constantalpha),
    MC(20, 4, flaresize),
    MC(92, 4, envmapalpha),
    MC(93, 6, envmapcolor),
    MC(94, 13, envmapblend),
    MC(21, 3, magtype),
    MC(22, 3, shine),
    MC(23, 13, envmap),
    MC(24, 13, receivelight),
    MC(25, 13, textured),
    MC(26, 1, depthtest),
    MC(82, 1, depthfunc),
    MC(27, 1, blend),
    MC(28, 1, texturewrap),
    MC(29, 1, texturedepth),
    MC(30, 6, ambient),
    MC(31, 6, diffuse),
    MC(32, 6, specular),
    // Objects
    OC(33, 8, name),
    OCC(34, 3, vertexcount),
    OCC(35, 3, facecount),
    OC(36, 3, material),
    OCC(37, 3, positioncount),
    OCC(38, 3, rotationcount),
    OCC(39, 3, scalecount),
    OCC(40, 3, stripcount),
    OC(41, 3, passno),
    OC(42, 13, hasuv),
    OC(43, 13, hascolors),
    OC(44, 13, hasnormals),
    OC(45, 13, visible),
    OC(46, 13, backfacecull),
    OC(88, 13, castshadow),
    OC(89, 13, usefactor),
    OC(83, 1, distancemode),
    OC(47, 1, rendermode),
    OC(48, 12, matrix),
    OC(49, 6, pivot),
    OC(91, 6, texturescroll),
    OC(95, 13, fogenabled),
    OC(96, 1, fogmode),
    OC(97, 6, fogparam),
    OC(98, 7, fogcolor),
    OC(59, 8, particledata.particletexture),
    OC(60, 3, particledata.newparticle),
    OC(61, 4, particledata.power),
    OC(62, 4, particledata.deltapower),
    OC(63, 4, particledata.size),
    OC(64, 13, particledata.particleenabled),
    OC(65, 1, particledata.colorattrib),
    OC(66, 6, particledata.deltavector),
    OC(67, 6, particledata.deltavectorspread),
    OC(68, 6, particledata.color),
    OC(69, 6, particledata.colorspread),
    OA(50, 2, strip, stripcount, " triangle strip"),
    OA(51, 6, vertices, vertexcount, " vertex vectors"),
    OA(52, 9, faces, facecount, " face list"),
    OA(99, 9, unsplitfaces, facecount, " orignal face list"),
    OA(86, 9, neighbours, facecount, " connectivity list"),
    OA(53, 6, colors, vertexcount, " vertex color list"),
    OA(54, 5, uvs, vertexcount, " UV coordinates"),
    OA(55, 6, normals, vertexcount, " vertex normals"),
    OA(56, 10, positions, positioncount, " position vectors"),
    OA(57, 11, rotations, rotationcount, " rotation quats"),
    OA(58, 10, scales, scalecount, " scale vectors"),
    OC(80, 13, outline),
    OC(81, 13, reservedflag),
    // Camera tracks
    CA(70, 10, camerapositions, camerapositioncount, " camera positions"),
    CA(71, 10, cameratargets, cameratargetcount, " camera target positions"),
    // Lights
    LC(72, 8, name),
    {73, 3, VTL_GROUP_LIGHT, VTL_CHUNK_COUNT, FOFF(VTL_LIGHT, positioncount), FSIZE(VTL_LIGHT, positioncount), 0,
     "positioncount", nullptr},
    LC(74, 13, enabled),
    LC(75, 6, pos),
    LC(76, 6, ambient),
    LC(77, 6, diffuse),
    LC(78, 6, specular),
    {79, 10, VTL_GROUP_LIGHT, VTL_CHUNK_ARRAY, FOFF(VTL_LIGHT, positions), FSIZE(VTL_LIGHT, positions[0]),
     FOFF(VTL_LIGHT, positioncount), "positions", " light positions"},
};

// Value-initialised to null, so an id without an entry, such as 85, stays null.
const std::array<const VTL_CHUNKINFO*, 256> g_by_id = [] {
  std::array<const VTL_CHUNKINFO*, 256> t{};
  for (const VTL_CHUNKINFO& c : g_catalogue) t[c.id] = &c;
  return t;
}();

} // namespace

// A uint8_t cannot exceed the 256 slots, so no range check is needed. The result may be null; the
// loader then skips the payload.
const VTL_CHUNKINFO* vtl_chunkinfo(uint8_t id) { return g_by_id[id]; }

// The name (3) comes before the table counts (5 and 6) because the loader puts the scene name into
// the tables' memory labels. Both tables must exist before any material or object chunk, which is
// refused otherwise.
const std::vector<uint8_t> vtl_canonical_scene = {87, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 84, 90};
const std::vector<uint8_t> vtl_canonical_material = {12, 13, 14, 15, 16, 17, 18, 19, 20, 92, 93, 94, 21,
                                                     22, 23, 24, 25, 26, 82, 27, 28, 29, 30, 31, 32};
// The loader walks this list to free and check an object's arrays, so an array chunk left out here
// would be neither freed nor checked. Every id needs a catalogue entry, as the loader uses the
// lookup result without a null test.
const std::vector<uint8_t> vtl_canonical_object = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                                   88, 89, 83, 47, 48, 49, 91, 95, 96, 97, 98, 59, 60, 61,
                                                   62, 63, 64, 65, 66, 67, 68, 69, 50, 51, 52, 99, 86, 53,
                                                   54, 55, 56, 57, 58};
const std::vector<uint8_t> vtl_canonical_camera = {70, 71};
const std::vector<uint8_t> vtl_canonical_light = {72, 73, 74, 75, 76, 77, 78, 79};
