// Building scenes in memory for the content generators and the tests, and
// giving a scene's memory back. Arrays come from SYS_MemGet with the same
// labels the loader uses.
#include "scene/scene.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Fills a scene from caller-supplied spans and gives its memory back. A scene starts zeroed and
// named, then gets its material and object tables, and then each object its mesh, which fixes the
// vertex and face counts that later per-vertex and per-face data must match. The setters check
// their index or sizes first, then hand over to one shared helper that replaces the old array with
// a copy, and record a count or flag only after it succeeds. Key tracks and strips carry counts of
// their own. Refused input is logged and reported through the return value.
bool bad_object(const VTL_SCENE& s, int32_t object, const char* what) {
  if (s.objects && object >= 0 && object < s.objectcount) return false;
  sys_log(std::string("[vtl] build: ") + what + ": object " + std::to_string(object) + " outside the table of " +
          std::to_string(s.objectcount) + " objects");
  return true;
}

// Replaces the array in field with a copy of src. The caller keeps the matching count and must
// update it after success. src must not view the array already in field, because that one is freed
// before the copy.
template <typename T>
bool set_array(T*& field, std::span<const T> src, const std::string& label, const char* what) {
  // Checked before anything is freed, so an oversized span leaves the old array in place.
  if (src.size() > static_cast<size_t>(VTL_MAX_ELEMENTS)) {
    sys_log(std::string("[vtl] build: ") + what + " of " + std::to_string(src.size()) + " elements beyond " +
            std::to_string(VTL_MAX_ELEMENTS));
    return false;
  }
  SYS_MemFree(&field);
  // An empty span counts as success and just removes the array; nothing is allocated.
  if (src.empty()) return true;
  field = static_cast<T*>(SYS_MemGet(src.size_bytes(), label.c_str()));
  if (!field) return false;
  std::memcpy(field, src.data(), src.size_bytes());
  return true;
}

// Joins scene name, object name and label, as in "scene object face list". Reads the object table
// unchecked, so the index must have passed bad_object first.
std::string object_label(const VTL_SCENE& s, int32_t i, const char* label) {
  return vtl_str(s.name) + " " + vtl_str(s.objects[i].name) + label;
}

// True only when the object exists and n equals its vertexcount, so vtl_setmesh has to run before
// normals, UVs or colors are set. With 24 vertices, 23 normals are refused.
bool per_vertex(const VTL_SCENE& s, int32_t object, size_t n, const char* what) {
  if (bad_object(s, object, what)) return false;
  if (n == static_cast<size_t>(s.objects[object].vertexcount)) return true;
  sys_log(std::string("[vtl] build: ") + what + ": " + std::to_string(n) + " elements for " +
          std::to_string(s.objects[object].vertexcount) + " vertices");
  return false;
}

// The same test against facecount, for lists that run parallel to the faces.
bool per_face(const VTL_SCENE& s, int32_t object, size_t n, const char* what) {
  if (bad_object(s, object, what)) return false;
  if (n == static_cast<size_t>(s.objects[object].facecount)) return true;
  sys_log(std::string("[vtl] build: ") + what + ": " + std::to_string(n) + " elements for " +
          std::to_string(s.objects[object].facecount) + " faces");
  return false;
}

// Frees the arrays but not the record, which belongs to the object table. The list is kept by hand
// and matches the object array chunks of the catalogue; a new array field needs a line here as
// well.
void free_object(VTL_OBJECT& o) {
  SYS_MemFree(&o.strip);
  SYS_MemFree(&o.faces);
  SYS_MemFree(&o.unsplitfaces);
  SYS_MemFree(&o.vertices);
  SYS_MemFree(&o.colors);
  SYS_MemFree(&o.uvs);
  SYS_MemFree(&o.normals);
  SYS_MemFree(&o.positions);
  SYS_MemFree(&o.rotations);
  SYS_MemFree(&o.scales);
  SYS_MemFree(&o.neighbours);
}

} // namespace

void vtl_newscene(VTL_SCENE& scene, std::string_view name) {
  // Overwrites every pointer without freeing it, so a scene that still owns arrays must go through
  // vtl_freescene first.
  std::memset(&scene, 0, sizeof scene);
  vtl_setstr(scene.name, name);
  scene.versionmajor = 1;
  scene.versionminor = 2;
}

// Replaces the whole table, so pointers to earlier materials become invalid.
VTL_MATERIAL* vtl_newmaterials(VTL_SCENE& scene, int32_t count) {
  SYS_MemFree(&scene.materials);
  // Reset before the range check, so a refused count leaves a table of 0 materials and not a count
  // for freed memory.
  scene.materialcount = 0;
  if (count < 0 || count > VTL_MAX_MATERIALS) {
    sys_log("[vtl] build: " + std::to_string(count) + " materials outside 0.." + std::to_string(VTL_MAX_MATERIALS));
    return nullptr;
  }
  scene.materials = static_cast<VTL_MATERIAL*>(
      SYS_MemGet(sizeof(VTL_MATERIAL) * static_cast<size_t>(count), (vtl_str(scene.name) + " materials").c_str()));
  scene.materialcount = count;
  for (int32_t i = 0; i < count; i++) {
    VTL_MATERIAL& m = scene.materials[i];
    // One repeat in each direction, white ambient and diffuse and a full constant alpha are the
    // starting values; callers change what they need through the returned table.
    m.utile = m.vtile = 1;
    m.ambient = m.diffuse = {1, 1, 1};
    m.constantalpha = 1;
    m.magtype = 3;
  }
  return scene.materials;
}

// Replaces the whole table, and the old objects lose their arrays with it. Meshes and tracks must
// therefore be set after this call.
VTL_OBJECT* vtl_newobjects(VTL_SCENE& scene, int32_t count) {
  // The arrays are reachable only through the old records, so they go before the table, while
  // objectcount still gives its length.
  for (int32_t i = 0; scene.objects && i < scene.objectcount; i++) free_object(scene.objects[i]);
  SYS_MemFree(&scene.objects);
  scene.objectcount = 0;
  if (count < 0 || count > VTL_MAX_OBJECTS) {
    sys_log("[vtl] build: " + std::to_string(count) + " objects outside 0.." + std::to_string(VTL_MAX_OBJECTS));
    return nullptr;
  }
  scene.objects = static_cast<VTL_OBJECT*>(
      SYS_MemGet(sizeof(VTL_OBJECT) * static_cast<size_t>(count), (vtl_str(scene.name) + " objects").c_str()));
  scene.objectcount = count;
  // The loader reads visibility from the file; objects built here start visible.
  for (int32_t i = 0; i < count; i++) scene.objects[i].visible = 1;
  return scene.objects;
}

// Stores vertices and faces together with two lists derived from the faces: an unsplit copy and
// the neighbours. vtl_setunsplitfaces and vtl_setneighbours can replace these two afterwards.
bool vtl_setmesh(VTL_SCENE& scene, int32_t object, std::span<const VTL_VECTOR> vertices,
                 std::span<const VTL_FACE> faces) {
  if (bad_object(scene, object, "mesh")) return false;
  // All faces are checked before the object is touched, so a bad index leaves the previous mesh
  // whole. With 4 vertices, the valid indices are 0 to 3.
  for (size_t f = 0; f < faces.size(); f++)
    for (int32_t v : {faces[f].a, faces[f].b, faces[f].c})
      if (v < 0 || static_cast<size_t>(v) >= vertices.size()) {
        sys_log("[vtl] build: mesh: face " + std::to_string(f) + " uses vertex " + std::to_string(v) + " of " +
                std::to_string(vertices.size()));
        return false;
      }
  VTL_OBJECT& o = scene.objects[object];
  // Computed from the caller's span before any array is replaced; nb only has to live until
  // set_array has copied it.
  std::vector<VTL_FACE> nb = vtl_neighbours(faces);
  if (!set_array(o.vertices, vertices, object_label(scene, object, " vertex vectors"), "vertices") ||
      !set_array(o.faces, faces, object_label(scene, object, " face list"), "faces") ||
      !set_array(o.unsplitfaces, faces, object_label(scene, object, " orignal face list"), "faces") ||
      !set_array(o.neighbours, std::span<const VTL_FACE>(nb), object_label(scene, object, " connectivity list"),
                 "neighbours"))
    return false;
  // These counts are what per_vertex and per_face compare later spans with.
  o.vertexcount = static_cast<int32_t>(vertices.size());
  o.facecount = static_cast<int32_t>(faces.size());
  return true;
}

bool vtl_setnormals(VTL_SCENE& scene, int32_t object, std::span<const VTL_VECTOR> normals) {
  if (!per_vertex(scene, object, normals.size(), "normals")) return false;
  VTL_OBJECT& o = scene.objects[object];
  if (!set_array(o.normals, normals, object_label(scene, object, " vertex normals"), "normals")) return false;
  // Set only once the array is in place: the loader's check treats this flag as a promise that
  // normals exist.
  o.hasnormals = 1;
  return true;
}

bool vtl_setuvs(VTL_SCENE& scene, int32_t object, std::span<const VTL_TEXTCOORD> uvs) {
  if (!per_vertex(scene, object, uvs.size(), "uvs")) return false;
  VTL_OBJECT& o = scene.objects[object];
  if (!set_array(o.uvs, uvs, object_label(scene, object, " UV coordinates"), "uvs")) return false;
  o.hasuv = 1;
  return true;
}

bool vtl_setcolors(VTL_SCENE& scene, int32_t object, std::span<const VTL_RGB> colors) {
  if (!per_vertex(scene, object, colors.size(), "colors")) return false;
  VTL_OBJECT& o = scene.objects[object];
  if (!set_array(o.colors, colors, object_label(scene, object, " vertex color list"), "colors")) return false;
  o.hascolors = 1;
  return true;
}

// The strip has its own length in stripcount and need not match the number of faces.
bool vtl_setstrip(VTL_SCENE& scene, int32_t object, std::span<const uint16_t> strip) {
  if (bad_object(scene, object, "strip")) return false;
  VTL_OBJECT& o = scene.objects[object];
  if (!set_array(o.strip, strip, object_label(scene, object, " triangle strip"), "strip")) return false;
  o.stripcount = static_cast<int32_t>(strip.size());
  return true;
}

// No count is written, because per_face has already shown that the length equals facecount.
bool vtl_setunsplitfaces(VTL_SCENE& scene, int32_t object, std::span<const VTL_FACE> faces) {
  if (!per_face(scene, object, faces.size(), "unsplitfaces")) return false;
  return set_array(scene.objects[object].unsplitfaces, faces, object_label(scene, object, " orignal face list"),
                   "unsplitfaces");
}

// Overrides the connectivity that vtl_setmesh worked out; there must be one entry per face, in
// face order.
bool vtl_setneighbours(VTL_SCENE& scene, int32_t object, std::span<const VTL_FACE> neighbours) {
  if (!per_face(scene, object, neighbours.size(), "neighbours")) return false;
  return set_array(scene.objects[object].neighbours, neighbours, object_label(scene, object, " connectivity list"),
                   "neighbours");
}

// Key tracks are independent of the mesh and of each other, so any length up to VTL_MAX_ELEMENTS
// is accepted. An empty span drops the track and sets its count to 0.
bool vtl_setpositions(VTL_SCENE& scene, int32_t object, std::span<const VTL_KEYVECTOR> keys) {
  if (bad_object(scene, object, "positions")) return false;
  VTL_OBJECT& o = scene.objects[object];
  if (!set_array(o.positions, keys, object_label(scene, object, " position vectors"), "positions")) return false;
  o.positioncount = static_cast<int32_t>(keys.size());
  return true;
}

bool vtl_setrotations(VTL_SCENE& scene, int32_t object, std::span<const VTL_KEYQUAT> keys) {
  if (bad_object(scene, object, "rotations")) return false;
  VTL_OBJECT& o = scene.objects[object];
  if (!set_array(o.rotations, keys, object_label(scene, object, " rotation quats"), "rotations")) return false;
  o.rotationcount = static_cast<int32_t>(keys.size());
  return true;
}

bool vtl_setscales(VTL_SCENE& scene, int32_t object, std::span<const VTL_KEYVECTOR> keys) {
  if (bad_object(scene, object, "scales")) return false;
  VTL_OBJECT& o = scene.objects[object];
  if (!set_array(o.scales, keys, object_label(scene, object, " scale vectors"), "scales")) return false;
  o.scalecount = static_cast<int32_t>(keys.size());
  return true;
}

// The two tracks may differ in length, as each has its own count. Both arrays are replaced before
// either count is stored.
bool vtl_setcamera(VTL_SCENE& scene, std::span<const VTL_KEYVECTOR> positions,
                   std::span<const VTL_KEYVECTOR> targets) {
  std::string n = vtl_str(scene.name);
  if (!set_array(scene.camerapositions, positions, n + " camera positions", "camera positions") ||
      !set_array(scene.cameratargets, targets, n + " camera target positions", "camera targets"))
    return false;
  scene.camerapositioncount = static_cast<int32_t>(positions.size());
  scene.cameratargetcount = static_cast<int32_t>(targets.size());
  return true;
}

bool vtl_setlightpositions(VTL_SCENE& scene, int32_t light, std::span<const VTL_KEYVECTOR> keys) {
  // Lights sit in a fixed array inside the scene, so only the index needs checking and no table
  // has to be created first.
  if (light < 0 || light >= VTL_LIGHTS) {
    sys_log("[vtl] build: light " + std::to_string(light) + " outside 0..7");
    return false;
  }
  VTL_LIGHT& l = scene.lights[light];
  if (!set_array(l.positions, keys, vtl_str(scene.name) + " " + vtl_str(l.name) + " light positions",
                 "light positions"))
    return false;
  l.positioncount = static_cast<int32_t>(keys.size());
  return true;
}

// For each face, a, b and c receive the number of the face across edges a-b, b-c and c-a, or -1
// where no other face shares the edge. Faces (0,1,2) and (2,1,3) share edge 1-2, which gives
// {-1,1,-1} and {0,-1,-1}.
std::vector<VTL_FACE> vtl_neighbours(std::span<const VTL_FACE> faces) {
  // Every edge under its two vertex indices (smaller first), sorted so that
  // the faces sharing an edge sit side by side.
  struct Edge {
    // Smaller index in the high half, larger in the low half, so both directions of an edge get
    // the same key: 5-2 and 2-5 both give 2 * 2^32 + 5.
    uint64_t key;
    // k is the edge's place within its face and selects the slot to fill.
    uint32_t face, k;
  };
  std::vector<Edge> edges;
  edges.reserve(faces.size() * 3);
  for (size_t f = 0; f < faces.size(); f++) {
    const int32_t v[3] = {faces[f].a, faces[f].b, faces[f].c};
    for (uint32_t k = 0; k < 3; k++) {
      uint32_t p = static_cast<uint32_t>(v[k]), q = static_cast<uint32_t>(v[(k + 1) % 3]);
      edges.push_back({(uint64_t(std::min(p, q)) << 32) | std::max(p, q), static_cast<uint32_t>(f), k});
    }
  }
  // Stability matters when more than two faces share an edge: equal keys stay in face order, which
  // makes the chosen neighbour predictable.
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.key < y.key; });
  std::vector<VTL_FACE> out(faces.size(), VTL_FACE{-1, -1, -1});
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j].key == edges[i].key) j++;
    // i to j-1 is one group of equal edges. Each member takes the first entry of another face: if
    // faces 0, 3 and 7 share an edge, 0 gets 3, while 3 and 7 both get 0. A group from a single
    // face keeps its -1.
    for (size_t a = i; a < j; a++)
      for (size_t b = i; b < j; b++)
        if (edges[b].face != edges[a].face) {
          int32_t* slot = edges[a].k == 0 ? &out[edges[a].face].a : edges[a].k == 1 ? &out[edges[a].face].b
                                                                                    : &out[edges[a].face].c;
          *slot = static_cast<int32_t>(edges[b].face);
          break;
        }
    i = j;
  }
  return out;
}

// Frees in order of ownership: the objects' arrays first, then the tables, then the tracks held by
// the scene and its lights.
void vtl_freescene(VTL_SCENE& scene) {
  for (int32_t i = 0; scene.objects && i < scene.objectcount; i++) free_object(scene.objects[i]);
  SYS_MemFree(&scene.objects);
  SYS_MemFree(&scene.materials);
  SYS_MemFree(&scene.camerapositions);
  SYS_MemFree(&scene.cameratargets);
  SYS_MemFree(&scene.particles);
  for (VTL_LIGHT& l : scene.lights) SYS_MemFree(&l.positions);
  // The two ease arrays are released with std::free and not SYS_MemFree, so whoever fills these
  // fields must allocate with malloc or its relatives.
  std::free(scene.camerapositionease);
  std::free(scene.cameratargetease);
  // Clears the counts along with the pointers, so no later loop runs over freed tables. The name
  // and versions go too, so vtl_newscene must run before the scene is built again.
  std::memset(&scene, 0, sizeof scene);
}
