// The scene file loader (the file half, no GL) on arbitrary bytes, and
// vantrel's scene printer on what it loaded. Beyond
// the sanitizers it holds the loader to its promise: after the consistency
// check every array that is there holds its count, the arrays drawing reads
// are there when their count is positive, and faces use existing vertices.
#include "fuzz_budget.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "vantrel/vantrel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The two tables are the format's fixed part: up to 5001 materials and 8001
// objects, each allocated by a 4-byte count. Arrays come from the file
// (plain: their own bytes; packed: zlib's expansion bound of 1032 to 1).
bool table_block(size_t bytes) {
  return (bytes % sizeof(VTL_MATERIAL) == 0 && bytes / sizeof(VTL_MATERIAL) <= VTL_MAX_MATERIALS) ||
         (bytes % sizeof(VTL_OBJECT) == 0 && bytes / sizeof(VTL_OBJECT) <= VTL_MAX_OBJECTS);
}
const fuzz_budget::Limits kLimits{
    sizeof(VTL_MATERIAL) * VTL_MAX_MATERIALS + sizeof(VTL_OBJECT) * VTL_MAX_OBJECTS + (1 << 20), 2 * 1040.0,
    1 << 16, 1040.0, table_block};

[[noreturn]] void broken(const char* what, long long a, long long b) {
  std::fprintf(stderr, "==fuzz_scene== %s (%lld, %lld)\n", what, a, b);
  __builtin_trap();
}

// Reads the last element so that AddressSanitizer sees an array shorter than its count.
void touch(const void* array, int32_t count, size_t elem) {
  if (count <= 0 || !array) return;
  volatile uint8_t last = static_cast<const uint8_t*>(array)[static_cast<size_t>(count) * elem - 1];
  (void)last;
}

void check_track(const VTL_KEYVECTOR* keys, int32_t count) {
  if (count > 0 && !keys) broken("track without keys", count, 0);
  touch(keys, count, sizeof(VTL_KEYVECTOR));
}

void check(const VTL_SCENE& sc) {
  if (sc.objectcount < 0 || sc.objectcount > VTL_MAX_OBJECTS || (sc.objectcount > 0 && !sc.objects))
    broken("object table", sc.objectcount, sc.objects != nullptr);
  if (sc.materialcount < 0 || sc.materialcount > VTL_MAX_MATERIALS || (sc.materialcount > 0 && !sc.materials))
    broken("material table", sc.materialcount, sc.materials != nullptr);
  touch(sc.objects, sc.objectcount, sizeof(VTL_OBJECT));
  touch(sc.materials, sc.materialcount, sizeof(VTL_MATERIAL));
  for (int32_t i = 0; i < sc.objectcount; i++) {
    const VTL_OBJECT& o = sc.objects[i];
    const auto* rec = reinterpret_cast<const uint8_t*>(&o);
    for (uint8_t id : vtl_canonical_object) {
      const VTL_CHUNKINFO* c = vtl_chunkinfo(id);
      if (c->kind != VTL_CHUNK_ARRAY) continue;
      const void* p;
      int32_t n;
      std::memcpy(&p, rec + c->offset, sizeof p);
      std::memcpy(&n, rec + c->countoffset, sizeof n);
      if (n < 0 || n > VTL_MAX_ELEMENTS) broken("object count out of range", i, n);
      bool needed = id == 51 || id == 52 || id == 56 || (id == 55 && o.hasnormals) || (id == 54 && o.hasuv);
      if (n > 0 && !p && needed) broken("object array missing behind its count", i, id);
      touch(p, n, c->size);
    }
    for (int32_t f = 0; f < o.facecount; f++)
      for (int32_t v : {o.faces[f].a, o.faces[f].b, o.faces[f].c})
        if (v < 0 || v >= o.vertexcount) broken("face uses a vertex outside the object", f, v);
    if (o.facecount > 0 && (o.material < 0 || o.material >= sc.materialcount))
      broken("drawable object with a material outside the table", i, o.material);
  }
  check_track(sc.camerapositions, sc.camerapositioncount);
  check_track(sc.cameratargets, sc.cameratargetcount);
  for (const VTL_LIGHT& l : sc.lights) check_track(l.positions, l.positioncount);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sys_log_to("/dev/null"); // a rejection is a log line; thousands a second help nobody
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VTL_SCENE scene;
  VTL_LOADREPORT report;
  {
    fuzz_budget::Scope budget(kLimits, size);
    vtl_loadscenememory(scene, data, size, "fuzz.vtl", &report);
    check(scene);
  }
  // What vantrel scene prints of it (outside the loader's heap budget). The
  // printer does the same for every record: a table of thousands, which a
  // few bytes can ask for, would only slow the run down.
  if (scene.objectcount <= 256 && scene.materialcount <= 256) vantrel_dump(vantrel_scene_json(scene, report));
  vtl_freescene(scene);
  return 0;
}
