// The scene file: catalogue, writer and loader round trip, and the loader's
// handling of malformed files.
#include "scene_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace {

// Sums the sizes of the blocks now allocated. Tests take it before a load and after the free and
// expect the same number; blocks labelled PasStr are left out and may differ between the two
// readings.
size_t scene_bytes_live() {
  size_t n = 0;
  for (const SYS_MemBlockInfo& b : SYS_MemList())
    if (b.label != "PasStr") n += b.size;
  return n;
}

// Every field a chunk carries gets bytes of its own, so that a field written
// to or read from the wrong place shows.
void fill_fields(void* record, const std::vector<uint8_t>& ids, int salt) {
  uint8_t* rec = static_cast<uint8_t*>(record);
  for (uint8_t id : ids) {
    // The result is used without a null check, so ids may hold only numbers that the catalogue
    // knows.
    const VTL_CHUNKINFO* c = vtl_chunkinfo(id);
    // Only plain fields get the pattern. An array's place in the record is a pointer, and pattern
    // bytes there would point nowhere.
    if (c->kind != VTL_CHUNK_FIELD) continue;
    // The byte depends on chunk, record and position: id 7 with salt 0 starts 218, 225, 232, and
    // salt 1 adds 17 to each. Fields that were swapped, shifted or taken from a neighbouring
    // record therefore do not compare equal.
    for (uint32_t k = 0; k < c->size; k++) rec[c->offset + k] = static_cast<uint8_t>(id * 31 + salt * 17 + k * 7 + 1);
  }
}

// A scene with every chunk of the catalogue: all per-object arrays, object and
// light tracks, both camera tracks, outline and reservedflag.
void build_full_scene(VTL_SCENE& s) {
  vtl_newscene(s, "full");
  // The pattern has to come before the names, tables and arrays are set, since it overwrites the
  // fields it covers; the name given to vtl_newscene() is therefore set again on the next line.
  fill_fields(&s, vtl_canonical_scene, 0);
  vtl_setstr(s.name, "full");
  VTL_MATERIAL* m = vtl_newmaterials(s, 3);
  // Salts are 1 to 3 for materials, 10 and 11 for objects and from 20 up for lights, so the same
  // field holds different bytes in each record.
  for (int i = 0; i < 3; i++) fill_fields(&m[i], vtl_canonical_material, i + 1);
  VTL_OBJECT* o = vtl_newobjects(s, 2);
  for (int i = 0; i < 2; i++) {
    fill_fields(&o[i], vtl_canonical_object, i + 10);
    vtl_setstr(o[i].name, i ? "rock" : "ship");
    // Materials 1 and 2 of a table of three; an index outside the table would get the object
    // hidden on loading.
    o[i].material = i + 1;
    std::vector<VTL_VECTOR> v;
    std::vector<VTL_FACE> f;
    // Object 0 gets 5 vertices and 3 faces, object 1 gets 6 and 4. The different lengths show a
    // count taken from the wrong object.
    for (int k = 0; k < 5 + i; k++) v.push_back({float(k), float(k * k) * 0.5f, -float(k) + i});
    for (int k = 0; k + 2 < 5 + i; k++) f.push_back({k, k + 1, k + 2});
    ASSERT_TRUE(vtl_setmesh(s, i, v, f));
    // Normals, texture coordinates and colours are made one per vertex, so they follow the mesh
    // that sets the vertex count.
    std::vector<VTL_VECTOR> n(v.size(), VTL_VECTOR{0, 0, 1});
    n[0] = {1, 0, 0};
    ASSERT_TRUE(vtl_setnormals(s, i, n));
    std::vector<VTL_TEXTCOORD> uv;
    std::vector<VTL_RGB> col;
    for (size_t k = 0; k < v.size(); k++) uv.push_back({k * 0.25f, 1 - k * 0.125f}), col.push_back({0.5f, k * 0.1f, 1});
    ASSERT_TRUE(vtl_setuvs(s, i, uv));
    ASSERT_TRUE(vtl_setcolors(s, i, col));
    // The last strip index is 4 for the first object and 5 for the second, in both cases the
    // object's last vertex.
    std::vector<uint16_t> strip = {0, 1, 2, 3, uint16_t(4 + i)};
    ASSERT_TRUE(vtl_setstrip(s, i, strip));
    std::vector<VTL_KEYVECTOR> pos = {{0, 1, 2, 3}, {50, 4, 5, 6}, {90 + i, 7, 8, 9}};
    ASSERT_TRUE(vtl_setpositions(s, i, pos));
    std::vector<VTL_KEYQUAT> rot = {{0, {1, 0, 0, 0}}, {10, {0.5f, 0.5f, 0.5f, 0.5f}}};
    ASSERT_TRUE(vtl_setrotations(s, i, rot));
    std::vector<VTL_KEYVECTOR> sc = {{5, 1, 1, 1}};
    ASSERT_TRUE(vtl_setscales(s, i, sc));
    // These flags are set after the pattern and the setters, so nothing later in this function
    // replaces them.
    o[i].hasnormals = 0x5A; // any non-zero byte is true and stays as it is
    o[i].outline = 1;
    o[i].reservedflag = 0x80;
  }
  std::vector<VTL_KEYVECTOR> cp = {{0, 0, -10, 2}, {100, 5, -20, 2}, {250, 5, -20, 8}};
  std::vector<VTL_KEYVECTOR> ct = {{0, 0, 0, 0}, {300, 1, 0, 0}};
  ASSERT_TRUE(vtl_setcamera(s, cp, ct));
  for (int i = 0; i < VTL_LIGHTS; i++) {
    fill_fields(&s.lights[i], vtl_canonical_light, i + 20);
    vtl_setstr(s.lights[i].name, "light" + std::to_string(i));
  }
  // One light with a key track is enough to bring the track's chunk into the file; the other
  // lights go without.
  std::vector<VTL_KEYVECTOR> lp = {{0, 1, 1, 1}, {40, 2, 2, 2}};
  ASSERT_TRUE(vtl_setlightpositions(s, 3, lp));
}

// Every field and array the catalogue carries, compared byte for byte.
void expect_same_record(const void* a, const void* b, const std::vector<uint8_t>& ids, const std::string& what) {
  const uint8_t* ra = static_cast<const uint8_t*>(a);
  const uint8_t* rb = static_cast<const uint8_t*>(b);
  for (uint8_t id : ids) {
    const VTL_CHUNKINFO* c = vtl_chunkinfo(id);
    if (id == 87) continue; // chunkcount is the writer's own count
    // Anything that is not an array lies inside the record itself and can be compared in place.
    if (c->kind != VTL_CHUNK_ARRAY) {
      EXPECT_EQ(0, std::memcmp(ra + c->offset, rb + c->offset, c->size)) << what << " field " << c->field;
      continue;
    }
    int32_t na, nb;
    std::memcpy(&na, ra + c->countoffset, 4);
    std::memcpy(&nb, rb + c->countoffset, 4);
    ASSERT_EQ(na, nb) << what << " count of " << c->field;
    // The records hold pointers, which differ between two scenes even when the data agree, so the
    // pointers are fetched and the elements behind them compared.
    const void* pa = *reinterpret_cast<const void* const*>(ra + c->offset);
    const void* pb = *reinterpret_cast<const void* const*>(rb + c->offset);
    // With no elements nothing is read, and the two pointers may differ.
    if (na == 0) continue;
    ASSERT_TRUE(pa && pb) << what << " " << c->field;
    // For an array chunk the catalogue's size is that of one element, hence the multiplication by
    // the count.
    EXPECT_EQ(0, std::memcmp(pa, pb, static_cast<size_t>(na) * c->size)) << what << " array " << c->field;
  }
}

void expect_same_scene(const VTL_SCENE& a, const VTL_SCENE& b) {
  expect_same_record(&a, &b, vtl_canonical_scene, "scene");
  expect_same_record(&a, &b, vtl_canonical_camera, "scene");
  // The counts are asserted before the loops, which index both scenes by the first one's counts.
  ASSERT_EQ(a.materialcount, b.materialcount);
  ASSERT_EQ(a.objectcount, b.objectcount);
  for (int i = 0; i < a.materialcount; i++)
    expect_same_record(&a.materials[i], &b.materials[i], vtl_canonical_material, "material " + std::to_string(i));
  // Chunks 80 and 81 belong to the object record but are in none of the canonical lists, so they
  // are added to a copy for the comparison.
  std::vector<uint8_t> object_ids = vtl_canonical_object;
  object_ids.push_back(80);
  object_ids.push_back(81);
  for (int i = 0; i < a.objectcount; i++)
    expect_same_record(&a.objects[i], &b.objects[i], object_ids, "object " + std::to_string(i));
  for (int i = 0; i < VTL_LIGHTS; i++)
    expect_same_record(&a.lights[i], &b.lights[i], vtl_canonical_light, "light " + std::to_string(i));
}

TEST(SceneCatalogue, FieldSizesMatchTypesAndEveryIdHasOnePlace) {
  // A multiset keeps repeats: an id that stands in two lists, or twice in one, counts 2 and fails
  // the check for exactly one place.
  std::multiset<int> placed;
  for (auto* list : {&vtl_canonical_scene, &vtl_canonical_material, &vtl_canonical_object, &vtl_canonical_camera,
                     &vtl_canonical_light})
    for (uint8_t id : *list) placed.insert(id);
  placed.insert(80);
  placed.insert(81);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int id = 0; id < 256; id++) {
    const VTL_CHUNKINFO* c = vtl_chunkinfo(static_cast<uint8_t>(id));
    // Ids 1 to 99 except 85 have a catalogue entry, 98 in all.
    bool none = id == 0 || id == 85 || id >= 100;
    ASSERT_EQ(c == nullptr, none) << "id " << id;
    if (none) continue;
    EXPECT_EQ(placed.count(id), 1u) << "id " << id;
    EXPECT_EQ(c->size, vtl_typesize[c->type]) << "id " << id << " " << c->field;
  }
}

// The parameter says whether the writer may pack chunks.
class SceneRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(SceneRoundTrip, WriteThenLoadGivesBackEveryField) {
  VTL_SCENE a;
  build_full_scene(a);
  VTL_WRITEOPTIONS opt;
  opt.pack = GetParam();
  opt.packmin = 16;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(vtl_writescene(a, bytes, opt));

  // Every id of the catalogue is in the file; packed chunks only when asked.
  std::set<int> ids;
  int packed = 0;
  std::vector<ChunkAt> chunks = walk_chunks(bytes);
  for (const ChunkAt& c : chunks) ids.insert(c.id), packed += c.packed != 0;
  // Chunks that are written only under a condition count too, which is why the scene has to carry
  // every kind of data.
  for (int id = 1; id < 100; id++)
    if (vtl_chunkinfo(static_cast<uint8_t>(id))) {
      EXPECT_TRUE(ids.count(id)) << "chunk " << id << " not written";
    }
  // With packing on at least one chunk must be packed, and with it off none may be.
  EXPECT_EQ(packed > 0, GetParam());

  // The capture starts before the load, so the empty text checked below means that the loader had
  // nothing to report.
  LogCapture log;
  VTL_SCENE b;
  VTL_LOADREPORT rep;
  vtl_loadscenememory(b, bytes.data(), bytes.size(), "full.vtl", &rep);
  EXPECT_TRUE(rep.sound());
  EXPECT_EQ(rep.chunks, static_cast<int32_t>(chunks.size()));
  // expect_same_record() skips the chunk count, so it is checked here against the number of chunks
  // found by walking the file.
  EXPECT_EQ(b.chunkcount, static_cast<int32_t>(chunks.size()));
  EXPECT_EQ(log.text(), "");
  expect_same_scene(a, b);
  // The byte has to come back as 0x5A, not reduced to 1.
  EXPECT_EQ(b.objects[0].hasnormals, 0x5A);
  EXPECT_EQ(b.objects[1].reservedflag, 0x80);
  vtl_freescene(a);
  vtl_freescene(b);
}

INSTANTIATE_TEST_SUITE_P(PlainAndPacked, SceneRoundTrip, ::testing::Bool());

TEST(SceneWriter, CanonicalOrderAndConditionalChunks) {
  VTL_SCENE s;
  build_small_scene(s);
  s.objects[1].hasuv = 1; // flagged but no array: the writer refuses
  std::vector<uint8_t> bytes;
  {
    LogCapture log;
    EXPECT_FALSE(vtl_writescene(s, bytes));
    // The three elements are the object's three vertices, each of which would need its texture
    // coordinates.
    EXPECT_NE(log.text().find("no uvs for its 3 elements"), std::string::npos);
  }
  s.objects[1].hasuv = 0;
  // The same vector is used again after the refusal. The checks below walk it from its start and
  // to its very end, so it must hold this file and nothing else.
  ASSERT_TRUE(vtl_writescene(s, bytes));
  // The expected order is scene fields, then each material in full, each object in full, the
  // camera and the lights.
  std::vector<uint8_t> expect = vtl_canonical_scene;
  for (int i = 0; i < 2; i++) expect.insert(expect.end(), vtl_canonical_material.begin(), vtl_canonical_material.end());
  for (int i = 0; i < 2; i++)
    for (uint8_t id : vtl_canonical_object)
      if (id < 53 || id > 58) expect.push_back(id); // no colours, uvs, normals or key tracks here
  expect.insert(expect.end(), vtl_canonical_camera.begin(), vtl_canonical_camera.end());
  for (int i = 0; i < VTL_LIGHTS; i++)
    for (uint8_t id : vtl_canonical_light)
      if (id != 79) expect.push_back(id);
  std::vector<uint8_t> got;
  for (const ChunkAt& c : walk_chunks(bytes)) got.push_back(c.id);
  EXPECT_EQ(got, expect);
  // The last chunk is a 20-byte header with a 12-byte payload, and the file must end right behind
  // it.
  EXPECT_EQ(walk_chunks(bytes).back().off + 20 + 12, bytes.size());
  vtl_freescene(s);
}

TEST(SceneLoader, BooleanByteSizeCorruptionAndNoLights) {
  // Scene name, a Boolean chunk that holds 7 and a camerafov chunk whose size
  // disagrees with type x count: it is still stored with its own size.
  std::vector<uint8_t> f;
  // Strings are stored as a length byte and then the characters, in a fixed field of 256 bytes: 2,
  // 'b', 'x' reads as "bx".
  std::vector<uint8_t> name(256, 0);
  name[0] = 2, name[1] = 'b', name[2] = 'x';
  // The arguments are type, id, count, size, packed size, index and payload. Chunks 5 and 6 make
  // tables of one material and one object and have to precede chunk 45, since an object chunk
  // ahead of its table is dropped.
  for (auto& c : {chunk_bytes(8, 3, 1, 256, 0, 0, name), chunk_bytes(3, 5, 1, 4, 0, 0, i32_payload(1)),
                  chunk_bytes(3, 6, 1, 4, 0, 0, i32_payload(1)),
                  chunk_bytes(13, 45, 1, 1, 0, 0, {7}), chunk_bytes(4, 7, 2, 4, 0, 0, i32_payload(0x3F800000))})
    f.insert(f.end(), c.begin(), c.end());
  LogCapture log;
  VTL_SCENE s;
  VTL_LOADREPORT rep;
  vtl_loadscenememory(s, f.data(), f.size(), "bx.vtl", &rep);
  // The camerafov chunk announces two elements of a 4-byte type but a size of 4, where 8 would
  // agree. Its four bytes are 1.0f and are kept.
  EXPECT_EQ(count_of(log.text(), "Chunk size corruption !\n"), 1u);
  EXPECT_EQ(rep.sizecorruptions, 1);
  EXPECT_EQ(vtl_str(s.name), "bx");
  EXPECT_EQ(s.objects[0].visible, 7);
  EXPECT_EQ(s.camerafov, 1.0f);
  // The file has no light chunk, so each light must come out switched off and without a track.
  for (const VTL_LIGHT& l : s.lights) {
    EXPECT_EQ(l.enabled, 0);
    EXPECT_EQ(l.positioncount, 0);
    EXPECT_EQ(l.positions, nullptr);
  }
  vtl_freescene(s);
}

TEST(SceneLoader, ArraysCarryTheirLabelsAndTempBuffersAreGiven) {
  VTL_SCENE a;
  build_small_scene(a);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(vtl_writescene(a, bytes));
  vtl_freescene(a);
  // Read after the first scene is freed, so the difference at the end is due to the loaded scene
  // alone.
  size_t before = scene_bytes_live();
  VTL_SCENE s;
  vtl_loadscenememory(s, bytes.data(), bytes.size(), "small.vtl");
  std::set<std::string> labels;
  for (const SYS_MemBlockInfo& b : SYS_MemList()) labels.insert(b.label);
  // A label starts with the scene's name, here "small", and for an object's arrays the object's
  // name "first" or "second" follows.
  for (const char* l : {"small materials", "small objects", "small first vertex vectors", "small second face list",
                        "small first orignal face list", "small second connectivity list", "small camera positions",
                        "small camera target positions"})
    EXPECT_TRUE(labels.count(l)) << l;
  // The loader's working buffer must be gone once the load returns, while the scene still lives.
  EXPECT_FALSE(labels.count("vtlloader temp data"));
  vtl_freescene(s);
  EXPECT_EQ(scene_bytes_live(), before);
}

TEST(SceneLoader, MissingFile) {
  std::string path = scratch_dir("scene-missing") + "/nothere.vtl";
  {
    LogCapture log;
    VTL_SCENE s;
    VTL_LOADREPORT rep;
    // Set to true beforehand so that the false below can only come from the loader.
    rep.opened = true;
    EXPECT_FALSE(vtl_loadscenefile(s, path.c_str(), &rep));
    EXPECT_FALSE(rep.opened);
    EXPECT_EQ(log.text(), "File (" + path + ") not found.\n");
  }
  // The demo's load stops the program with the run-time error naming the file.
  VTL_SCENE s;
  // The exit happens in a child process, so the test program itself goes on.
  EXPECT_EXIT(vtl_loadscene(s, path.c_str()), ::testing::ExitedWithCode(2), "nothere.vtl");
}

// ---------------------------------------------------------------------------
// Malformed files: each is refused with a line naming the file, the chunk and
// its offset; the rest of the scene loads.

std::vector<uint8_t> small_file() {
  VTL_SCENE s;
  build_small_scene(s);
  std::vector<uint8_t> f;
  vtl_writescene(s, f);
  vtl_freescene(s);
  return f;
}

// The start of the line the loader logs for a chunk. The offset is the one found by find_chunk(),
// so it holds only if nothing is inserted or removed ahead of that chunk afterwards.
std::string at(const ChunkAt& c) {
  return "[vtl] load: mal.vtl: chunk " + std::to_string(c.id) + " at offset " + std::to_string(c.off) + ": ";
}

// Everything from off onwards moves back by the inserted length, so offsets found earlier beyond
// this point no longer hold.
void insert_at(std::vector<uint8_t>& f, size_t off, const std::vector<uint8_t>& bytes) {
  f.insert(f.begin() + static_cast<ptrdiff_t>(off), bytes.begin(), bytes.end());
}

// Object `i` loaded as built: visible, its triangle and its material.
void expect_object_intact(const VTL_SCENE& s, int i) {
  // Asserted first because the reference below would otherwise lie outside the table.
  ASSERT_GT(s.objectcount, i);
  const VTL_OBJECT& o = s.objects[i];
  EXPECT_EQ(o.visible, 1) << i;
  EXPECT_EQ(vtl_str(o.name), i ? "second" : "first");
  ASSERT_EQ(o.vertexcount, 3);
  ASSERT_EQ(o.facecount, 1);
  EXPECT_EQ(o.vertices[2].z, 1.0f + i);
  EXPECT_EQ(o.faces[0].c, 2);
  EXPECT_EQ(o.material, i);
}
// An object that fails the loader's checks keeps its slot in the table but is made invisible with
// zero vertices and faces, so the indices of the other objects stay valid.
void expect_hidden(const VTL_SCENE& s, int i) {
  EXPECT_EQ(s.objects[i].visible, 0);
  EXPECT_EQ(s.objects[i].vertexcount, 0);
  EXPECT_EQ(s.objects[i].facecount, 0);
}
void expect_camera(const VTL_SCENE& s) {
  EXPECT_EQ(s.camerapositioncount, 2);
  EXPECT_EQ(s.cameratargetcount, 2);
  EXPECT_EQ(s.camerapositions[1].y, -20.0f);
}
void expect_all_intact(const VTL_SCENE& s) {
  EXPECT_EQ(vtl_str(s.name), "small");
  ASSERT_EQ(s.materialcount, 2);
  EXPECT_EQ(vtl_str(s.materials[1].name), "green");
  expect_object_intact(s, 0);
  expect_object_intact(s, 1);
  expect_camera(s);
  EXPECT_EQ(vtl_str(s.lights[0].name), "sun");
}

struct Malformed {
  // Shown on failure and also turned into the test's name, so it must stay unique after everything
  // but letters and digits becomes an underscore.
  const char* name;
  // Changes the file; returns the log text expected ("" for a clean load).
  std::function<std::string(std::vector<uint8_t>&)> mutate;
  // Runs on the loaded scene before it is freed and checks both what was refused and what must
  // have survived.
  std::function<void(const VTL_SCENE&)> check;
};

// Builds a packed vertex chunk for object 0 from expand_from raw bytes, announcing size bytes. The
// two may disagree: 24 raw bytes with a size of 36 give a payload that expands too short. Without
// marker the payload starts with four other letters.
std::vector<uint8_t> packed_vertices(size_t expand_from, int32_t size, bool marker) {
  std::vector<uint8_t> raw(expand_from, 0x11), z(compressBound(expand_from));
  // zl goes in as the buffer's capacity and comes back as the compressed length, which then sets
  // the payload's size.
  uLongf zl = z.size();
  compress2(z.data(), &zl, raw.data(), raw.size(), 9);
  std::vector<uint8_t> payload(4 + zl);
  std::memcpy(payload.data(), marker ? VTL_PACK_MARKER : "ZIP!", 4);
  std::memcpy(payload.data() + 4, z.data(), zl);
  return chunk_bytes(6, 51, 3, size, static_cast<int32_t>(payload.size()), 0, payload);
}

// Each case damages a fresh copy of the small file, names the line the loader must log and checks
// the scene that results. In a chunk header the type is at byte 2, the id at 3, the count at 4,
// the size at 8, the packed size at 12 and the index at 16; the payload starts at 20.
const Malformed kMalformed[] = {
    {"foreign signature first",
     [](std::vector<uint8_t>& f) {
       // Four bytes make one whole group, so the loader skips it and meets the first chunk at the
       // start of the next.
       insert_at(f, 0, {'K', 'V', 'X', 1});
       return std::string();
     },
     expect_all_intact},
    {"unknown ids with odd payloads",
     [](std::vector<uint8_t>& f) {
       // The first payload begins with the two letters that open a chunk, so the loader must step
       // over it by its size rather than search inside it. Both inserts at c.off are done before
       // the one at 0, which would shift that offset.
       ChunkAt c = find_chunk(f, 33, 0);
       insert_at(f, c.off, chunk_bytes(1, 150, 3, 3, 0, 0, {'F', '!', 9}));
       insert_at(f, c.off, chunk_bytes(3, 85, 1, 4, 0, 0, i32_payload(-1)));
       insert_at(f, 0, chunk_bytes(0, 0, 0, 0, 0, 0, {}));
       return std::string();
     },
     expect_all_intact},
    {"material index outside the table",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 12, 1);
       patch_i32(f, c.off + 16, 7);
       return at(c) + "material index 7 outside the table of 2 materials, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       // Only the name is lost. The material's other chunks carry their own index and still
       // arrive.
       EXPECT_EQ(vtl_str(s.materials[1].name), "");
       EXPECT_EQ(s.materials[1].ambient.green, 1.0f);
       expect_object_intact(s, 1);
     }},
    {"light index 8",
     [](std::vector<uint8_t>& f) {
       // Eight lights have indices 0 to 7, so 8 is the first one outside.
       ChunkAt c = find_chunk(f, 72, 0);
       patch_i32(f, c.off + 16, 8);
       return at(c) + "light index 8 outside 0..7, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(vtl_str(s.lights[0].name), "");
       EXPECT_EQ(s.lights[0].enabled, 1);
       EXPECT_EQ(s.lights[0].pos.z, 7.0f);
     }},
    {"object index -1",
     [](std::vector<uint8_t>& f) {
       // The index is signed, so a check against the upper limit alone would let -1 through to the
       // memory before the table.
       ChunkAt c = find_chunk(f, 33, 1);
       patch_i32(f, c.off + 16, -1);
       return at(c) + "object index -1 outside the table of 2 objects, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(vtl_str(s.objects[1].name), "");
       EXPECT_EQ(s.objects[1].vertexcount, 3);
       expect_object_intact(s, 0);
     }},
    {"material chunk before the table",
     [](std::vector<uint8_t>& f) {
       insert_at(f, 0, chunk_bytes(4, 15, 1, 4, 0, 0, i32_payload(0)));
       return "[vtl] load: mal.vtl: chunk 15 at offset 0: material chunk before the material table (chunk 5), chunk dropped";
     },
     expect_all_intact},
    {"object chunk before the table",
     [](std::vector<uint8_t>& f) {
       // The chunk would make the second object invisible if it were kept for later, and
       // expect_all_intact() would notice that.
       size_t off = find_chunk(f, 6).off;
       insert_at(f, off, chunk_bytes(13, 45, 1, 1, 0, 1, {0}));
       return "[vtl] load: mal.vtl: chunk 45 at offset " + std::to_string(off) +
              ": object chunk before the object table (chunk 6), chunk dropped";
     },
     expect_all_intact},
    {"material count beyond the capacity",
     [](std::vector<uint8_t>& f) {
       // One more than the largest count allowed. Without the table the later material chunks are
       // refused as well, so the log holds more lines than the expected one.
       ChunkAt c = find_chunk(f, 5);
       patch_i32(f, c.off + 20, 5002);
       return at(c) + "materialcount 5002 outside 0..5001, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(s.materialcount, 0);
       EXPECT_EQ(s.materials, nullptr);
       expect_hidden(s, 0); // their materials are not there
       expect_camera(s);
     }},
    {"object count beyond the capacity",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 6);
       patch_i32(f, c.off + 20, 8002);
       return at(c) + "objectcount 8002 outside 0..8001, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(s.objectcount, 0);
       EXPECT_EQ(vtl_str(s.materials[0].name), "red");
       expect_camera(s);
     }},
    {"vertex count beyond the capacity",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 34, 1);
       patch_i32(f, c.off + 20, 500002);
       return at(c) + "vertexcount 500002 outside 0..500001, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       expect_hidden(s, 1); // its faces now point past vertexcount 0
       expect_object_intact(s, 0);
     }},
    {"array count beyond the capacity",
     [](std::vector<uint8_t>& f) {
       // This changes the element count in the chunk's header, not the object's vertexcount. The
       // object still announces 3 vertices but receives none, and is hidden.
       ChunkAt c = find_chunk(f, 51, 0);
       patch_i32(f, c.off + 4, 500002);
       return at(c) + "vertices of 500002 elements beyond the capacity of 500001, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       expect_hidden(s, 0);
       expect_object_intact(s, 1);
     }},
    {"file ends inside a chunk",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 51, 1);
       // Keeps the 20-byte header and 5 of the 36 payload bytes. The first object comes earlier in
       // the file and is complete; the camera chunks come later and are gone.
       f.resize(c.off + 25);
       return at(c) + "size 36 runs past the end of the file (5 bytes left); loading stops here";
     },
     [](const VTL_SCENE& s) {
       expect_object_intact(s, 0);
       expect_hidden(s, 1);
       EXPECT_EQ(s.camerapositioncount, 0);
     }},
    {"size beyond the file",
     [](std::vector<uint8_t>& f) {
       // This is the file's last chunk, so stopping here costs only the position of light 7.
       ChunkAt c = find_chunk(f, 78, 7);
       patch_i32(f, c.off + 8, 1000);
       return at(c) + "size 1000 runs past the end of the file (12 bytes left); loading stops here";
     },
     expect_all_intact},
    {"file ends inside a chunk header",
     [](std::vector<uint8_t>& f) {
       // The camera positions come just before this chunk, so one track is loaded and the other is
       // not.
       ChunkAt c = find_chunk(f, 71);
       f.resize(c.off + 10);
       return at(c) + "the file ends inside the chunk header; loading stops here";
     },
     [](const VTL_SCENE& s) {
       expect_object_intact(s, 1);
       EXPECT_EQ(s.camerapositioncount, 2);
       EXPECT_EQ(s.cameratargetcount, 0);
     }},
    {"file ends inside a group",
     [](std::vector<uint8_t>& f) {
       size_t n = f.size();
       f.push_back('F');
       f.push_back('!');
       return "[vtl] load: mal.vtl: offset " + std::to_string(n) + ": the file ends inside a 4-byte group (2 bytes)";
     },
     expect_all_intact},
    {"type code above 13",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 33, 1);
       // 13 is the highest type code, so 14 is the first one refused. The size is still sound, so
       // the loader can step over the chunk and read on.
       f[c.off + 2] = 14;
       return at(c) + "type code 14 above 13, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(vtl_str(s.objects[1].name), "");
       EXPECT_EQ(s.objects[1].vertices[2].z, 2.0f);
       expect_object_intact(s, 0);
     }},
    {"negative size",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 12, 0);
       // A negative size does not tell where the next chunk starts, so loading has to stop. The
       // scene's name and both tables precede the materials and are already there.
       patch_i32(f, c.off + 8, -5);
       return at(c) + "size -5 is negative; loading stops here";
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(vtl_str(s.name), "small");
       EXPECT_EQ(s.materialcount, 2);
       EXPECT_EQ(s.objectcount, 2);
     }},
    {"packed with an unknown packing",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 51, 0);
       std::vector<uint8_t> p = packed_vertices(36, 36, false);
       // Takes out the plain chunk, 20 bytes of header and three vertices of 12 bytes each, and
       // puts the packed one at the same offset, so at(c) still names the right place.
       f.erase(f.begin() + static_cast<ptrdiff_t>(c.off), f.begin() + static_cast<ptrdiff_t>(c.off + 20 + 36));
       insert_at(f, c.off, p);
       return at(c) + "packed payload without the VTZ1 marker (unknown packing), chunk dropped";
     },
     [](const VTL_SCENE& s) {
       expect_hidden(s, 0);
       expect_object_intact(s, 1);
     }},
    {"packed payload of the wrong size",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 51, 0);
       std::vector<uint8_t> p = packed_vertices(24, 36, true);
       f.erase(f.begin() + static_cast<ptrdiff_t>(c.off), f.begin() + static_cast<ptrdiff_t>(c.off + 20 + 36));
       insert_at(f, c.off, p);
       return at(c) + "packed payload expands to 24 bytes, not its size 36, chunk dropped";
     },
     [](const VTL_SCENE& s) {
       expect_hidden(s, 0);
       expect_object_intact(s, 1);
     }},
    {"array shorter than its count",
     [](std::vector<uint8_t>& f) {
       // The chunk itself is well formed, so the fault shows only when the finished object is
       // checked; the line therefore names the object instead of a chunk and offset.
       patch_i32(f, find_chunk(f, 34, 0).off + 20, 4);
       return std::string("[vtl] load: mal.vtl: object 0 (first): vertices hold 3 of 4 elements; object hidden");
     },
     [](const VTL_SCENE& s) {
       expect_hidden(s, 0);
       expect_object_intact(s, 1);
     }},
    {"face index at vertexcount",
     [](std::vector<uint8_t>& f) {
       // Skips the header and the face's first two indices to reach the third. With three vertices
       // the highest index is 2, so 3 is the first one outside.
       patch_i32(f, find_chunk(f, 52, 1).off + 20 + 8, 3);
       return std::string("[vtl] load: mal.vtl: object 1 (second): face 0 uses vertex 3 outside 0..2; object hidden");
     },
     [](const VTL_SCENE& s) {
       expect_hidden(s, 1);
       expect_object_intact(s, 0);
     }},
    {"material at materialcount",
     [](std::vector<uint8_t>& f) {
       // The table holds materials 0 and 1, so an index equal to the count is already outside.
       patch_i32(f, find_chunk(f, 36, 1).off + 20, 2);
       return std::string(
           "[vtl] load: mal.vtl: object 1 (second): material 2 outside the table of 2 materials; object hidden");
     },
     [](const VTL_SCENE& s) {
       expect_hidden(s, 1);
       expect_object_intact(s, 0);
     }},
    {"camera track shorter than its count",
     [](std::vector<uint8_t>& f) {
       // A track that falls short of its count is dropped alone; the other track and the objects
       // stay.
       patch_i32(f, find_chunk(f, 10).off + 20, 3);
       return std::string("[vtl] load: mal.vtl: camera position track holds 2 of 3 keys; track dropped");
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(s.camerapositioncount, 0);
       EXPECT_EQ(s.cameratargetcount, 2);
       expect_object_intact(s, 1);
     }},
    // Found by fuzzing: a packed chunk whose size asked for a large block
    // before its payload was looked at. Whole files: chunk 58, size 393504,
    // packed size 1, no marker; chunk 57, size 10000020, a 5-byte packed
    // payload that is the marker alone.
    {"packed size with no marker, alone",
     [](std::vector<uint8_t>& f) {
       f = {0x46, 0x21, 0x0a, 0x3a, 0x02, 0x00, 0x00, 0x00, 0x20, 0x01, 0x06, 0x00, 0x01,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
       return std::string("[vtl] load: mal.vtl: chunk 58 at offset 0: packed payload without the VTZ1 marker "
                          "(unknown packing), chunk dropped");
     },
     [](const VTL_SCENE&) { EXPECT_LT(SYS_MemTotal(), 8u << 20); }},
    {"packed size beyond what the payload expands to",
     [](std::vector<uint8_t>& f) {
       f = {0x46, 0x21, 0x0b, 0x39, 0x21, 0xa1, 0x07, 0x00, 0x94, 0x96, 0x98, 0x00, 0x05,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x56, 0x54, 0x5a, 0x31, 0x00};
       // The announced 10000020 bytes are more than the 8388608 that the check allows in total, so
       // a block kept at that size would fail the case.
       return std::string(
           "[vtl] load: mal.vtl: chunk 57 at offset 0: packed payload of 5 bytes cannot expand to 10000020 bytes, "
           "chunk dropped");
     },
     // No block near the announced size is left behind.
     [](const VTL_SCENE&) { EXPECT_LT(SYS_MemTotal(), 8u << 20); }},
    {"payload larger than its field",
     [](std::vector<uint8_t>& f) {
       ChunkAt c = find_chunk(f, 7);
       std::vector<uint8_t> p = i32_payload(0x40000000); // 2.0f
       // Count and size agree for two floats, so this is no size corruption, only more than the
       // field holds. The second word must not spill over, and cameranear is checked to be still
       // 1.0.
       put_i32(p, 0x7FFFFFFF);
       f.erase(f.begin() + static_cast<ptrdiff_t>(c.off), f.begin() + static_cast<ptrdiff_t>(c.off + 24));
       insert_at(f, c.off, chunk_bytes(4, 7, 2, 8, 0, 0, p));
       return at(c) + "payload of 8 bytes for camerafov of 4 bytes, the rest is dropped";
     },
     [](const VTL_SCENE& s) {
       EXPECT_EQ(s.camerafov, 2.0f);
       EXPECT_EQ(s.cameranear, 1.0f);
       expect_all_intact(s);
     }},
};

// Found by GoogleTest through its name; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class SceneMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(SceneMalformed, RefusedWithALineAndTheRestLoads) {
  const Malformed& m = GetParam();
  std::vector<uint8_t> f = small_file();
  std::string expect = m.mutate(f);
  // Taken before the load, so everything the loader and the scene allocate has to be returned by
  // the end.
  size_t before = scene_bytes_live();
  LogCapture log;
  VTL_SCENE s;
  VTL_LOADREPORT rep;
  vtl_loadscenememory(s, f.data(), f.size(), "mal.vtl", &rep);
  std::string text = log.text();
  // An expected text of "" demands a silent load with a sound report.
  if (expect.empty()) {
    EXPECT_EQ(text, "");
    EXPECT_TRUE(rep.sound());
  } else {
    // The line is searched for within the log instead of compared with all of it, because one
    // damaged chunk can cause further lines. The added line end makes sure that the message stops
    // there.
    EXPECT_NE(text.find(expect + "\n"), std::string::npos) << "log was:\n" << text;
  }
  m.check(s);
  // The temporary buffers are given back; the scene's arrays go with it.
  vtl_freescene(s);
  EXPECT_EQ(scene_bytes_live(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, SceneMalformed, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& i) {
                           // GoogleTest accepts only letters, digits and underscores here, and the
                           // case names contain blanks and commas. The cast matters because
                           // isalnum() is undefined for negative values.
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Random damage to a file with every chunk type: the loader never reads or
// writes outside its buffers (run under the sanitizers to see it), and what
// it keeps can be prepared, evaluated and stepped without reading outside.
TEST(SceneLoader, SurvivesRandomDamage) {
  VTL_SCENE full;
  build_full_scene(full);
  std::vector<uint8_t> plain, packed;
  ASSERT_TRUE(vtl_writescene(full, plain));
  VTL_WRITEOPTIONS opt;
  opt.pack = true;
  opt.packmin = 16;
  ASSERT_TRUE(vtl_writescene(full, packed, opt));
  vtl_freescene(full);
  std::mt19937 rng(2006);
  // Values at the edges of the loader's limits: 7 and 8 for light indices, 13 and 14 for type
  // codes, 5002 and 8002 just over the table capacities, 500001 and 500002 on both sides of the
  // vertex limit, and the extremes of a 32-bit integer.
  const int32_t nasty[] = {-1, 0, 1, 2, 3, 4, 7, 8, 13, 14, 255, 5002, 8002, 500001, 500002, 0x7FFFFFFF,
                           static_cast<int32_t>(0x80000000)};
  LogCapture log; // thousands of lines: keep them off the console
  for (int round = 0; round < 1500; round++) {
    // Even rounds damage the plain file and odd rounds the packed one.
    std::vector<uint8_t> f = (round & 1) ? packed : plain;
    int edits = 1 + static_cast<int>(rng() % 4);
    // Cutting at position 0 empties the file, and the remainder by f.size() below would then
    // divide by zero.
    for (int e = 0; e < edits && !f.empty(); e++) {
      size_t p = rng() % f.size();
      switch (rng() % 4) {
      case 0: f[p] = static_cast<uint8_t>(rng()); break;
      case 1:
        // The patch writes four bytes, so it is skipped within the last three positions of the
        // file.
        if (p + 4 <= f.size()) patch_i32(f, p, nasty[rng() % (sizeof nasty / sizeof nasty[0])]);
        break;
      case 2: f.resize(p); break;
      case 3: f.insert(f.begin() + static_cast<ptrdiff_t>(p), static_cast<uint8_t>(rng())); break;
      }
    }
    VTL_SCENE s;
    vtl_loadscenememory(s, f.data(), f.size(), "damaged.vtl");
    vtl_preparedata(s);
    vtl_initparticles(s, 64);
    // The camera's keys run from 0 to 300, so these times fall before the first key, on it,
    // between keys and far past the last one.
    for (float t : {-5.0f, 0.0f, 33.0f, 1e9f}) {
      vtl_evalcamera(s, t);
      for (int32_t i = 0; i < s.objectcount; i++) {
        // Switched on for each object, so the particle code runs whatever the damaged file says.
        s.objects[i].particledata.particleenabled = 1;
        vtl_evalobjectpos(s, i, t);
        const VTL_OBJECT& o = s.objects[i];
        // An object may lack a vertex array only when its count is 0, which is how the loader
        // leaves a hidden one.
        ASSERT_TRUE(o.vertexcount == 0 || o.vertices);
        for (int32_t k = 0; k < o.facecount; k++) {
          ASSERT_TRUE(o.faces[k].a >= 0 && o.faces[k].a < o.vertexcount);
          ASSERT_TRUE(o.faces[k].c >= 0 && o.faces[k].c < o.vertexcount);
        }
        // The flag may be any non-zero byte, but if it is set on an object with vertices, the
        // array must exist.
        ASSERT_TRUE(!o.hasnormals || o.vertexcount == 0 || o.normals);
      }
      for (int32_t l = 0; l < VTL_LIGHTS; l++) vtl_evallightpos(s, l, t);
      vtl_spawnparticles(s, t);
      vtl_advanceparticles(s);
    }
    vtl_freescene(s);
  }
}

} // namespace
