// The scene file loader: the chunk loop over 4-byte groups, one chunk read
// per "F!" tag, and a consistency check of what was loaded so that the
// preparation and the renderer never read outside an array.
//
// Every read goes through one bounds-checked reader over the file's bytes.
// Whatever the file says, nothing is read past its end, nothing is written
// outside a record, and no size is allocated before it has been checked
// against what is left of the file (or, for packed chunks, against the
// capacity of the destination). Each rejection is one log line naming the
// file, the chunk id and the chunk's offset; loading goes on with the rest.
#include "scene/scene.h"

#include "platform/platform.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// The one reader of the scene file: a cursor and an end.
struct VtlReader {
  const uint8_t* data = nullptr;
  size_t pos = 0, end = 0;

  size_t left() const { return end - pos; }
  bool bytes(void* dst, size_t n) {
    if (n > left()) return false;
    std::memcpy(dst, data + pos, n);
    pos += n;
    return true;
  }
  bool skip(size_t n) {
    if (n > left()) return false;
    pos += n;
    return true;
  }
  bool i32(int32_t& v) {
    uint8_t b[4];
    if (!bytes(b, 4)) return false;
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }
};

struct LoadState {
  LoadState(VTL_SCENE& sc, std::string f) : scene(sc), file(std::move(f)) {}
  VTL_SCENE& scene;
  std::string file;
  VtlReader r;
  VTL_LOADREPORT rep;
  // Bytes of every array this load allocated, for the consistency check.
  std::unordered_map<const void*, size_t> arraybytes;
  size_t chunkstart = 0;
  uint8_t id = 0;
  bool stop = false;
};

std::string where(const LoadState& s) {
  return "[vtl] load: " + s.file + ": chunk " + std::to_string(s.id) + " at offset " + std::to_string(s.chunkstart) +
         ": ";
}

void refuse(LoadState& s, const std::string& why) {
  sys_log(where(s) + why + ", chunk dropped");
  s.rep.refused++;
}

// The file ends (or the chunk cannot be delimited): what came before stays.
void stop_here(LoadState& s, const std::string& why) {
  sys_log(where(s) + why + "; loading stops here");
  s.rep.refused++;
  s.rep.truncated = true;
  s.stop = true;
}

std::string scene_name(const LoadState& s) { return vtl_str(s.scene.name); }

void free_array(LoadState& s, void** field) {
  if (!*field) return;
  s.arraybytes.erase(*field);
  SYS_MemFree(field);
}

void free_object_arrays(LoadState& s, VTL_OBJECT& o) {
  for (uint8_t id : vtl_canonical_object) {
    const VTL_CHUNKINFO* c = vtl_chunkinfo(id);
    if (c->kind == VTL_CHUNK_ARRAY) free_array(s, reinterpret_cast<void**>(reinterpret_cast<uint8_t*>(&o) + c->offset));
  }
}

// Materials and objects replace their table when their count arrives; the old
// table and its arrays are unreachable from then on, so they are given back.
void make_table(LoadState& s, const VTL_CHUNKINFO& c, int32_t count) {
  VTL_SCENE& sc = s.scene;
  if (c.id == 5) {
    SYS_MemFree(&sc.materials);
    sc.materialcount = count;
    sc.materials = static_cast<VTL_MATERIAL*>(
        SYS_MemGet(sizeof(VTL_MATERIAL) * static_cast<size_t>(count), (scene_name(s) + " materials").c_str()));
  } else {
    for (int32_t i = 0; sc.objects && i < sc.objectcount; i++) free_object_arrays(s, sc.objects[i]);
    SYS_MemFree(&sc.objects);
    sc.objectcount = count;
    sc.objects = static_cast<VTL_OBJECT*>(
        SYS_MemGet(sizeof(VTL_OBJECT) * static_cast<size_t>(count), (scene_name(s) + " objects").c_str()));
  }
}

// The record a chunk writes into, or null (refused, with a log line).
uint8_t* chunk_record(LoadState& s, const VTL_CHUNKINFO& c, int32_t index, std::string& owner) {
  VTL_SCENE& sc = s.scene;
  switch (c.group) {
  case VTL_GROUP_SCENE:
  case VTL_GROUP_CAMERA: return reinterpret_cast<uint8_t*>(&sc);
  case VTL_GROUP_MATERIAL:
    if (!sc.materials) {
      refuse(s, "material chunk before the material table (chunk 5)");
      return nullptr;
    }
    if (index < 0 || index >= sc.materialcount) {
      refuse(s, "material index " + std::to_string(index) + " outside the table of " +
                    std::to_string(sc.materialcount) + " materials");
      return nullptr;
    }
    return reinterpret_cast<uint8_t*>(&sc.materials[index]);
  case VTL_GROUP_OBJECT:
    if (!sc.objects) {
      refuse(s, "object chunk before the object table (chunk 6)");
      return nullptr;
    }
    if (index < 0 || index >= sc.objectcount) {
      refuse(s, "object index " + std::to_string(index) + " outside the table of " + std::to_string(sc.objectcount) +
                    " objects");
      return nullptr;
    }
    owner = " " + vtl_str(sc.objects[index].name);
    return reinterpret_cast<uint8_t*>(&sc.objects[index]);
  case VTL_GROUP_LIGHT:
    if (index < 0 || index >= VTL_LIGHTS) {
      refuse(s, "light index " + std::to_string(index) + " outside 0..7");
      return nullptr;
    }
    owner = " " + vtl_str(sc.lights[index].name);
    return reinterpret_cast<uint8_t*>(&sc.lights[index]);
  }
  return nullptr;
}

// Copies one payload to its destination.
void store(LoadState& s, const VTL_CHUNKINFO& c, int32_t count, int32_t index, const uint8_t* payload, size_t size) {
  std::string owner;
  uint8_t* rec = chunk_record(s, c, index, owner);
  if (!rec) return;
  uint8_t* field = rec + c.offset;
  switch (c.kind) {
  case VTL_CHUNK_FIELD:
    if (size > c.size)
      sys_log(where(s) + "payload of " + std::to_string(size) + " bytes for " + c.field + " of " +
              std::to_string(c.size) + " bytes, the rest is dropped");
    std::memcpy(field, payload, std::min<size_t>(size, c.size));
    return;
  case VTL_CHUNK_COUNT:
  case VTL_CHUNK_TABLE: {
    // The value is assembled apart and checked before it reaches the scene.
    int32_t v;
    std::memcpy(&v, field, 4);
    std::memcpy(&v, payload, std::min<size_t>(size, 4));
    int32_t cap = c.kind == VTL_CHUNK_COUNT ? VTL_MAX_ELEMENTS : c.id == 5 ? VTL_MAX_MATERIALS : VTL_MAX_OBJECTS;
    if (v < 0 || v > cap) {
      refuse(s, std::string(c.field) + " " + std::to_string(v) + " outside 0.." + std::to_string(cap));
      return;
    }
    if (c.kind == VTL_CHUNK_COUNT)
      std::memcpy(field, &v, 4);
    else
      make_table(s, c, v);
    return;
  }
  case VTL_CHUNK_ARRAY: {
    if (count > VTL_MAX_ELEMENTS || size / c.size > static_cast<size_t>(VTL_MAX_ELEMENTS)) {
      refuse(s, std::string(c.field) + " of " + std::to_string(std::max<size_t>(count, size / c.size)) +
                    " elements beyond the capacity of " + std::to_string(VTL_MAX_ELEMENTS));
      return;
    }
    void** slot = reinterpret_cast<void**>(field);
    free_array(s, slot);
    std::string label = scene_name(s) + owner + c.label;
    void* a = SYS_MemGet(size, label.c_str());
    if (!a) {
      refuse(s, "no memory for " + std::to_string(size) + " bytes of " + c.field);
      return;
    }
    std::memcpy(a, payload, size);
    *slot = a;
    s.arraybytes[a] = size;
    return;
  }
  }
}

// Expands a packed payload into out (size bytes); false with a log line.
bool unpack(LoadState& s, const VTL_CHUNKINFO& c, const uint8_t* packed, size_t packedsize, size_t size,
            uint8_t* out) {
  // The caller has checked the marker.
  uLongf got = size;
  int z = uncompress(out, &got, packed + 4, packedsize - 4);
  if (z != Z_OK || got != size) {
    refuse(s, z == Z_OK ? "packed payload expands to " + std::to_string(got) + " bytes, not its size " +
                              std::to_string(size)
                        : std::string("packed payload does not expand (zlib: ") + zError(z) + ")");
    return false;
  }
  return true;
}

// One chunk whose four tag bytes have just been read.
void vtl_readchunk(LoadState& s, uint8_t type, uint8_t id) {
  s.id = id;
  int32_t count, size, packedsize, index;
  if (!s.r.i32(count) || !s.r.i32(size) || !s.r.i32(packedsize) || !s.r.i32(index)) {
    stop_here(s, "the file ends inside the chunk header");
    return;
  }
  s.rep.chunks++;
  // Where the chunk ends must be known before anything else is done with it.
  if (packedsize < 0) return stop_here(s, "packed size " + std::to_string(packedsize) + " is negative");
  if (packedsize == 0 && size < 0) return stop_here(s, "size " + std::to_string(size) + " is negative");
  size_t plen = packedsize ? static_cast<size_t>(packedsize) : static_cast<size_t>(size);
  if (plen > s.r.left())
    return stop_here(s, std::string(packedsize ? "packed size " : "size ") + std::to_string(plen) +
                            " runs past the end of the file (" + std::to_string(s.r.left()) + " bytes left)");
  if (type > 13) {
    s.r.skip(plen);
    refuse(s, "type code " + std::to_string(type) + " above 13");
    return;
  }
  if (static_cast<int64_t>(vtl_typesize[type]) * count != size) {
    sys_log("Chunk size corruption !");
    sys_log(where(s) + "type " + std::to_string(type) + " x count " + std::to_string(count) + " is not size " +
            std::to_string(size));
    s.rep.sizecorruptions++;
  }
  const VTL_CHUNKINFO* c = vtl_chunkinfo(id);
  if (!c) { // no destination: the payload is consumed and dropped
    s.r.skip(plen);
    return;
  }
  if (size < 0) {
    s.r.skip(plen);
    refuse(s, "size " + std::to_string(size) + " is negative");
    return;
  }
  size_t usize = static_cast<size_t>(size);
  if (!packedsize) {
    uint8_t* temp = static_cast<uint8_t*>(SYS_MemGet(usize + 16, "vtlloader temp data"));
    if (!temp) {
      s.r.skip(plen);
      refuse(s, "no memory for the payload");
      return;
    }
    s.r.bytes(temp, usize);
    store(s, *c, count, index, temp, usize);
    SYS_MemFree(&temp);
    return;
  }
  // Packed: the expanded size is bounded by what the destination can hold,
  // so a small packed payload cannot ask for a huge block.
  size_t limit = c->kind == VTL_CHUNK_ARRAY ? static_cast<size_t>(VTL_MAX_ELEMENTS) * c->size : 65536;
  uint8_t* packed = static_cast<uint8_t*>(SYS_MemGet(plen, "vtlloader compressed temp data"));
  if (!packed) {
    s.r.skip(plen);
    refuse(s, "no memory for the packed payload");
    return;
  }
  s.r.bytes(packed, plen);
  // zlib expands at most about 1032 to 1: a size beyond that is a lie, refused
  // before anything of that size is allocated.
  constexpr size_t kMaxInflateRatio = 1032;
  bool marked = plen >= sizeof VTL_PACK_MARKER && std::memcmp(packed, VTL_PACK_MARKER, sizeof VTL_PACK_MARKER) == 0;
  if (!marked) {
    refuse(s, "packed payload without the VTZ1 marker (unknown packing)");
  } else if (usize > limit) {
    refuse(s, "packed payload announces " + std::to_string(usize) + " bytes, more than " + c->field + " can hold");
  } else if (usize > (plen - sizeof VTL_PACK_MARKER) * kMaxInflateRatio) {
    refuse(s, "packed payload of " + std::to_string(plen) + " bytes cannot expand to " + std::to_string(usize) +
                  " bytes");
  } else if (uint8_t* temp = static_cast<uint8_t*>(SYS_MemGet(usize + 16, "vtlloader temp data"))) {
    if (unpack(s, *c, packed, plen, usize, temp)) store(s, *c, count, index, temp, usize);
    SYS_MemFree(&temp);
  } else {
    refuse(s, "no memory for the expanded payload");
  }
  SYS_MemFree(&packed);
}

// ---------------------------------------------------------------------------
// Consistency check after the last chunk.

size_t elements(const LoadState& s, const void* p, size_t elemsize) {
  auto it = s.arraybytes.find(p);
  return it == s.arraybytes.end() ? 0 : it->second / elemsize;
}

void check_object(LoadState& s, int32_t i) {
  VTL_SCENE& sc = s.scene;
  VTL_OBJECT& o = sc.objects[i];
  std::vector<std::string> why;
  // Every array that is there must hold its count; those that drawing reads
  // must be there when their count is positive.
  for (uint8_t id : vtl_canonical_object) {
    const VTL_CHUNKINFO* c = vtl_chunkinfo(id);
    if (c->kind != VTL_CHUNK_ARRAY) continue;
    const uint8_t* rec = reinterpret_cast<const uint8_t*>(&o);
    const void* p = *reinterpret_cast<void* const*>(rec + c->offset);
    int32_t n;
    std::memcpy(&n, rec + c->countoffset, 4);
    bool needed = (id == 51) || (id == 52) || (id == 56) || (id == 55 && o.hasnormals) || (id == 54 && o.hasuv);
    if (n <= 0) continue;
    if (!p) {
      if (needed) why.push_back(std::string("no ") + c->field + " for its " + std::to_string(n) + " elements");
    } else if (size_t have = elements(s, p, c->size); have < static_cast<size_t>(n)) {
      why.push_back(std::string(c->field) + " hold " + std::to_string(have) + " of " + std::to_string(n) +
                    " elements");
    }
  }
  if (why.empty() && o.faces) {
    for (int32_t f = 0; f < o.facecount && why.size() < 1; f++) {
      const int32_t v[3] = {o.faces[f].a, o.faces[f].b, o.faces[f].c};
      for (int k = 0; k < 3; k++)
        if (v[k] < 0 || v[k] >= o.vertexcount) {
          why.push_back("face " + std::to_string(f) + " uses vertex " + std::to_string(v[k]) + " outside 0.." +
                        std::to_string(o.vertexcount - 1));
          break;
        }
    }
  }
  if (o.material < 0 || o.material >= sc.materialcount)
    why.push_back("material " + std::to_string(o.material) + " outside the table of " +
                  std::to_string(sc.materialcount) + " materials");
  if (why.empty()) return;
  std::string line = "[vtl] load: " + s.file + ": object " + std::to_string(i) + " (" + vtl_str(o.name) + "): ";
  for (size_t k = 0; k < why.size(); k++) line += (k ? "; " : "") + why[k];
  sys_log(line + "; object hidden");
  // Hidden for good: with its counts at 0 nothing reads its arrays, even if a
  // part routine makes it visible again.
  o.visible = 0;
  o.vertexcount = o.facecount = o.stripcount = o.positioncount = o.rotationcount = o.scalecount = 0;
  s.rep.hidden++;
}

void check_track(LoadState& s, const std::string& what, const VTL_KEYVECTOR* keys, int32_t& count) {
  if (count <= 0) return;
  size_t have = keys ? elements(s, keys, sizeof(VTL_KEYVECTOR)) : 0;
  if (have >= static_cast<size_t>(count)) return;
  sys_log("[vtl] load: " + s.file + ": " + what + " holds " + std::to_string(have) + " of " + std::to_string(count) +
          " keys; track dropped");
  count = 0;
  s.rep.droppedtracks++;
}

void check_scene(LoadState& s) {
  VTL_SCENE& sc = s.scene;
  for (int32_t i = 0; sc.objects && i < sc.objectcount; i++) check_object(s, i);
  check_track(s, "camera position track", sc.camerapositions, sc.camerapositioncount);
  check_track(s, "camera target track", sc.cameratargets, sc.cameratargetcount);
  for (int32_t i = 0; i < VTL_LIGHTS; i++)
    check_track(s, "light " + std::to_string(i) + " position track", sc.lights[i].positions,
                sc.lights[i].positioncount);
}

void load_bytes(VTL_SCENE& scene, const uint8_t* data, size_t size, const char* name, VTL_LOADREPORT& rep) {
  std::memset(&scene, 0, sizeof scene);
  LoadState s(scene, name ? name : "");
  s.rep.opened = true;
  s.r.data = data;
  s.r.end = size;
  while (!s.stop && s.r.left() > 0) {
    s.chunkstart = s.r.pos;
    uint8_t tag[4];
    if (!s.r.bytes(tag, 4)) {
      sys_log("[vtl] load: " + s.file + ": offset " + std::to_string(s.chunkstart) +
              ": the file ends inside a 4-byte group (" + std::to_string(s.r.left()) + " bytes)");
      s.rep.truncated = true;
      break;
    }
    if (tag[0] == 'F' && tag[1] == '!') vtl_readchunk(s, tag[2], tag[3]);
  }
  check_scene(s);
  rep = s.rep;
}

} // namespace

void vtl_loadscenememory(VTL_SCENE& scene, const uint8_t* data, size_t size, const char* name,
                         VTL_LOADREPORT* report) {
  VTL_LOADREPORT rep;
  load_bytes(scene, data, size, name, rep);
  if (report) *report = rep;
}

namespace {
// 0 read, 1 cannot be opened, 2 cannot be read.
int read_scene_file(const char* filename, std::vector<uint8_t>& bytes) {
  FILE* f = sys_fopen(filename, "rb");
  if (!f) return 1;
  bytes.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  return bad ? 2 : 0;
}
} // namespace

bool vtl_loadscenefile(VTL_SCENE& scene, const char* filename, VTL_LOADREPORT* report) {
  std::vector<uint8_t> bytes;
  int err = read_scene_file(filename, bytes);
  if (err) {
    if (err == 1) sys_log(std::string("File (") + filename + ") not found.");
    else sys_log(std::string("[vtl] load: ") + filename + ": read error");
    if (report) *report = VTL_LOADREPORT{};
    return false;
  }
  vtl_loadscenememory(scene, bytes.data(), bytes.size(), filename, report);
  return true;
}

void vtl_loadscene(VTL_SCENE& scene, const char* filename) {
  std::vector<uint8_t> bytes;
  int err = read_scene_file(filename, bytes);
  if (err == 1) {
    sys_log(std::string("File (") + filename + ") not found.");
    sys_io_error(filename, 2);
  }
  if (err == 2) sys_io_error(filename, 100);
  vtl_loadscenememory(scene, bytes.data(), bytes.size(), filename, nullptr);
  vtl_preparescene(scene);
}
