// The scene writer, the inverse of the loader: every chunk of the catalogue in
// canonical order, so that writing a scene and loading the file gives back
// every field a scene file carries.
#include "scene/scene.h"

#include "platform/platform.h"

#include <zlib.h>

#include <cstring>

namespace {

// State shared by chunk and group during one write. out refers to the caller's vector, so a
// refusal part way leaves the chunks appended so far in it; chunks counts every header written,
// and vtl_writescene stores that total in the file at the end.
struct Writer {
  std::vector<uint8_t>& out;
  const VTL_WRITEOPTIONS& opt;
  int32_t chunks = 0;
};

// Low byte first whatever the host's byte order. The unsigned cast keeps the shifts well defined
// for negatives: -2 becomes FE FF FF FF.
void put_i32(std::vector<uint8_t>& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Appends a 20-byte header (2 mark bytes, type, id, four 32-bit numbers) and then the payload.
// size is always the unpacked byte count; a packed size of 0 says the payload follows raw.
void chunk(Writer& w, const VTL_CHUNKINFO& c, int32_t count, int32_t index, const void* payload, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(payload);
  std::vector<uint8_t> packed;
  if (w.opt.pack && c.kind == VTL_CHUNK_ARRAY && size >= w.opt.packmin && size > 0) {
    // compressBound gives the worst case, so the buffer cannot be too small. clen goes in as
    // capacity and comes back as the real length, which the later resize trims to.
    uLongf clen = compressBound(size);
    packed.resize(4 + clen);
    std::memcpy(packed.data(), VTL_PACK_MARKER, 4);
    // The 4 marker bytes count against the gain: 1000 raw bytes that compress to 996 make 1000 in
    // all, so they stay raw.
    if (compress2(packed.data() + 4, &clen, p, size, 9) == Z_OK && 4 + clen < size)
      packed.resize(4 + clen);
    else
      packed.clear();
  }
  w.out.push_back('F');
  w.out.push_back('!');
  w.out.push_back(c.type);
  w.out.push_back(c.id);
  put_i32(w.out, count);
  put_i32(w.out, static_cast<int32_t>(size));
  put_i32(w.out, static_cast<int32_t>(packed.size()));
  put_i32(w.out, index);
  if (!packed.empty()) w.out.insert(w.out.end(), packed.begin(), packed.end());
  else if (size) w.out.insert(w.out.end(), p, p + size);
  w.chunks++;
}

bool refuse(const std::string& why) {
  sys_log("[vtl] write: " + why + "; scene not written");
  return false;
}

int32_t count_at(const uint8_t* rec, const VTL_CHUNKINFO& c) {
  int32_t n;
  std::memcpy(&n, rec + c.countoffset, 4);
  return n;
}

// Whether a conditional array chunk belongs in the file.
bool array_present(const VTL_OBJECT& o, uint8_t id, int32_t n) {
  // Chunks listed here can be written with a count of 0, since a fixed rule or a flag decides, not
  // the count.
  switch (id) {
  case 50: case 51: case 52: case 99: case 86: return true;
  case 53: return o.hascolors;
  case 54: return o.hasuv;
  case 55: return o.hasnormals;
  default: return n > 0; // key tracks
  }
}

// Writes the chunks of one record of a group in canonical order.
bool group(Writer& w, const std::vector<uint8_t>& ids, const uint8_t* rec, int32_t index, const VTL_OBJECT* o,
           const std::string& owner) {
  // Each catalogue row locates its field by byte offset in the raw record. For an array chunk that
  // offset holds a pointer, and countoffset holds the element count.
  for (uint8_t id : ids) {
    const VTL_CHUNKINFO& c = *vtl_chunkinfo(id);
    if (c.kind != VTL_CHUNK_ARRAY) {
      chunk(w, c, 1, index, rec + c.offset, c.size);
      continue;
    }
    int32_t n = count_at(rec, c);
    // Checked before the multiplication below, where a negative count would turn into a huge
    // size_t.
    if (n < 0 || n > VTL_MAX_ELEMENTS)
      return refuse(owner + ": " + c.field + " count " + std::to_string(n) + " outside 0.." +
                    std::to_string(VTL_MAX_ELEMENTS));
    if (o ? !array_present(*o, id, n) : n <= 0) continue;
    const void* p = *reinterpret_cast<const void* const*>(rec + c.offset);
    // Declared outside the branch that fills it, because p may point into it until chunk has
    // copied the bytes.
    std::vector<VTL_FACE> derived;
    if (!p && n > 0 && o && id == 99) p = o->faces; // the faces stand in for the unsplit list
    if (!p && n > 0 && o && id == 86 && o->faces) {
      derived = vtl_neighbours({o->faces, static_cast<size_t>(n)});
      p = derived.data();
    }
    // A null pointer with a count of 0 passes: chunk then gets size 0 and never reads it.
    if (!p && n > 0) return refuse(owner + ": no " + c.field + " for its " + std::to_string(n) + " elements");
    chunk(w, c, n, index, p, static_cast<size_t>(n) * c.size);
  }
  return true;
}

} // namespace

bool vtl_writescene(const VTL_SCENE& scene, std::vector<uint8_t>& out, const VTL_WRITEOPTIONS& options) {
  out.clear();
  Writer w{out, options};
  const std::string sname = "scene " + vtl_str(scene.name);
  if (scene.materialcount < 0 || scene.materialcount > VTL_MAX_MATERIALS || (scene.materialcount && !scene.materials))
    return refuse(sname + ": material table of " + std::to_string(scene.materialcount) + " not writable");
  if (scene.objectcount < 0 || scene.objectcount > VTL_MAX_OBJECTS || (scene.objectcount && !scene.objects))
    return refuse(sname + ": object table of " + std::to_string(scene.objectcount) + " not writable");
  for (int32_t n : {scene.camerapositioncount, scene.cameratargetcount})
    if (n < 0 || n > VTL_MAX_ELEMENTS) return refuse(sname + ": camera track count " + std::to_string(n));

  const uint8_t* srec = reinterpret_cast<const uint8_t*>(&scene);
  group(w, vtl_canonical_scene, srec, 0, nullptr, sname);
  for (int32_t i = 0; i < scene.materialcount; i++)
    group(w, vtl_canonical_material, reinterpret_cast<const uint8_t*>(&scene.materials[i]), i, nullptr, sname);
  for (int32_t i = 0; i < scene.objectcount; i++) {
    const VTL_OBJECT& o = scene.objects[i];
    std::string owner = sname + " object " + std::to_string(i) + " (" + vtl_str(o.name) + ")";
    for (int32_t n : {o.vertexcount, o.facecount, o.stripcount, o.positioncount, o.rotationcount, o.scalecount})
      if (n < 0 || n > VTL_MAX_ELEMENTS) return refuse(owner + ": count " + std::to_string(n) + " outside 0..500001");
    if (!group(w, vtl_canonical_object, reinterpret_cast<const uint8_t*>(&o), i, &o, owner)) return false;
    // Accepted outside the canonical order; written only when set.
    if (o.outline) chunk(w, *vtl_chunkinfo(80), 1, i, &o.outline, 1);
    if (o.reservedflag) chunk(w, *vtl_chunkinfo(81), 1, i, &o.reservedflag, 1);
  }
  if (!group(w, vtl_canonical_camera, srec, 0, nullptr, sname)) return false;
  for (int32_t i = 0; i < VTL_LIGHTS; i++) {
    const VTL_LIGHT& l = scene.lights[i];
    if (!group(w, vtl_canonical_light, reinterpret_cast<const uint8_t*>(&l), i, nullptr,
               sname + " light " + std::to_string(i)))
      return false;
  }
  // chunkcount, the payload of the first chunk, announces the chunks written.
  uint32_t total = static_cast<uint32_t>(w.chunks);
  // The total is known only now, so it is patched in behind the first 20-byte header. This relies
  // on that chunk staying first and unpacked. A total of 300 is stored as 2C 01 00 00.
  for (int i = 0; i < 4; i++) out[20 + i] = static_cast<uint8_t>(total >> (8 * i));
  return true;
}

// Builds the whole scene in memory before opening the file, so a refused scene leaves an existing
// file untouched.
bool vtl_writescene(const VTL_SCENE& scene, const char* filename, const VTL_WRITEOPTIONS& options) {
  std::vector<uint8_t> bytes;
  if (!vtl_writescene(scene, bytes, options)) return false;
  FILE* f = sys_fopen(filename, "wb");
  if (!f) return refuse(std::string("cannot create ") + filename);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs even after a short write; buffered data may also fail only
  // at this point.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) return refuse(std::string("cannot write ") + filename);
  return true;
}
