// Live reload: the platform's watch on the data folder, polled once per
// frame. Every reload builds the new version aside with the loaders that do
// not exit and swaps it into the handle only when it loaded completely.
#include "runtime/reload.h"

#include "runtime/loading.h"

#include "interface/interface.h"
#include "platform/platform.h"
#include "assets/assets.h"
#include "runtime/datacheck.h"
#include "runtime/timeline.h"
#include "scene/scene.h"
#include "textures/textures.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace {

// The watch's state.
struct Reload {
  bool watching = false;
  // Every reload path is built from this folder, so reload_file called before reload_start looks
  // in "data".
  std::string dir = "data";
};
Reload g;

void log_reload(const std::string& text) { sys_log("[reload] " + text); }

// Always returns false, so a caller can log the reason and leave in one statement.
bool refuse(const std::string& file, const std::string& why) {
  log_reload(file + " refused, the old version stays: " + why);
  return false;
}

// On a failed read the caller's text is left as it was.
bool read_text(const std::string& file, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!sys_read_file(file, bytes)) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

// Everything that can fail comes before the swap, so each refusal leaves the global timeline and
// its count untouched.
bool reload_timeline(const std::string& file) {
  std::string text;
  if (!read_text(file, text)) return refuse(file, "cannot be read");
  std::vector<TTimeLine> entries = timeline_parse(text);
  if (entries.empty()) return refuse(file, "no timeline entries");
  // These problems are only logged as warnings; a timeline that has them is still put in use.
  std::vector<DataProblem> problems;
  data_check_timeline(text, file, problems);
  for (const DataProblem& p : problems) log_reload("warning: " + data_problem_text(p));
  size_t n = entries.size();
  // One extra slot holds the end marker, because timeline_lookup compares the key with the start
  // of entry i + 1. With 2 entries the block has 3 slots, and block[2] closes the range of
  // block[1].
  auto* block = static_cast<TTimeLine*>(SYS_MemGet((n + 1) * sizeof(TTimeLine), "Timeline entries"));
  if (!block) return refuse(file, "no memory for the entries");
  std::copy(entries.begin(), entries.end(), block);
  block[n] = TTimeLine{};
  block[n].start = TIMELINE_END_MARKER;
  // Pointers into the old block are invalid from here on, so entries must not be held across a
  // reload.
  SYS_MemFree(&timeline);
  timeline = block;
  timeline_count = static_cast<int32_t>(n);
  log_reload(file + ": " + std::to_string(n) + " entries");
  return true;
}

bool reload_layers(const DataAsset& a, const std::string& file) {
  std::string text, error;
  if (!read_text(file, text)) return refuse(file, "cannot be read");
  ife_interface fresh{};
  if (!ife_parse(text, file.c_str(), fresh, error)) return refuse(file, error);
  for (int32_t i = 0; i < fresh.layerCount; i++) {
    ife_layer& l = fresh.layers[i];
    // Layers with these two names have no image file to load, so their texture stays as the parse
    // left it.
    if (std::strcmp(l.image, "RT") == 0 || std::strcmp(l.image, "GLOW") == 0) continue;
    l.texture = tm_load((g.dir + "/" + l.image).c_str(), 1);
    if (!l.texture) {
      // Copied before the free, because l is part of fresh and the message still needs the name.
      std::string image = l.image;
      ife_free(fresh);
      return refuse(file, "image " + image + " does not load");
    }
    // Clamped, as the layer loader leaves its textures.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(l.texture));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
  // Only the contents are replaced: a.layers keeps its address, and the copied struct takes over
  // what fresh owns, so fresh must not be freed after this.
  ife_free(*a.layers);
  *a.layers = fresh;
  log_reload(file + ": " + std::to_string(fresh.layerCount) + " layers");
  return true;
}

void delete_buffers(VTL_SCENE& s) {
  // Without the buffer extension's entry point there is nothing to call, and the ids are left
  // alone.
  if (!ext::glDeleteBuffersARB) return;
  for (int32_t i = 0; s.objects && i < s.objectcount; i++) {
    VTL_OBJECT& o = s.objects[i];
    for (int32_t* b : {&o.vertexbuffer, &o.indexbuffer, &o.normalbuffer, &o.uvbuffer}) {
      GLuint name = static_cast<GLuint>(*b);
      if (name) ext::glDeleteBuffersARB(1, &name);
      *b = 0;
    }
  }
}

// Clears the camera pointers without freeing them. It is for a scene that borrows another's
// arrays, which freeing the borrower must not release.
void forget_camera(VTL_SCENE& s) {
  s.camerapositions = s.cameratargets = nullptr;
  s.camerapositionease = s.cameratargetease = nullptr;
  s.camerapositioncount = s.cameratargetcount = 0;
}

// Builds the scene in fresh, refuses it on any problem, and only then gives it textures, particles
// and camera and moves it into the old one's place.
bool reload_scene(const DataAsset& a, const std::string& file) {
  std::string name = data_base_name(a.file);
  VTL_SCENE fresh{};
  VTL_LOADREPORT report;
  if (!vtl_loadscenefile(fresh, file.c_str(), &report)) {
    vtl_freescene(fresh);
    return refuse(file, "cannot be read");
  }
  std::vector<DataProblem> problems;
  // A file the loader accepts can still be refused here: live reload takes only a scene that
  // loaded without reported damage.
  if (!report.sound() || report.sizecorruptions > 0)
    problems.push_back({name, 0, "loads with problems (chunks refused, objects hidden or tracks dropped)"});
  // For example, a scene listed as needing 5 objects is refused when the new file has 4.
  for (const DataObjectNeed& n : data_object_needs())
    if (name == n.scene && fresh.objectcount < n.objects)
      problems.push_back({name, 0, "has " + std::to_string(fresh.objectcount) + " objects, needs " +
                                       std::to_string(n.objects) + ": " + n.why});
  if (!problems.empty()) {
    vtl_freescene(fresh);
    // Only the first problem found reaches the log.
    return refuse(file, problems[0].what);
  }
  vtl_preparescene(fresh);
  VTL_SCENE& old = *a.scene;
  if (a.scene_textures) {
    // The burst emitter's texture loads only while it is on, as at start.
    bool burst = a.burst_object >= 0 && a.burst_object < fresh.objectcount;
    bool was_on = burst && fresh.objects[a.burst_object].particledata.particleenabled;
    // Switched on just for the texture load, then put back: a file value of 0 becomes 1 during the
    // call and 0 again after it.
    if (burst) fresh.objects[a.burst_object].particledata.particleenabled = 1;
    vtl_loadscenetextures(fresh, g.dir.c_str());
    if (burst) fresh.objects[a.burst_object].particledata.particleenabled = was_on ? 1 : 0;
  }
  // The particle count is carried over from the running scene, so it must be read before old is
  // freed.
  if (old.particles && old.particlecount > 0) vtl_initparticles(fresh, old.particlecount);
  if (a.camera_from) {
    loading_drop_camera(fresh); // its own camera arrays are never used, as at start
    loading_share_camera(fresh, *a.camera_from);
    forget_camera(old);
  }
  // The buffer ids are stored in the objects, so they are deleted before the scene that holds them
  // is freed.
  delete_buffers(old);
  vtl_freescene(old);
  old = fresh;
  // Scenes that draw with this one's camera follow the new arrays.
  for (const DataAsset& b : data_assets())
    if (b.kind == DataAsset::Scene && b.camera_from == a.scene) loading_share_camera(*b.scene, old);
  log_reload(file + ": " + std::to_string(old.objectcount) + " objects, " + std::to_string(old.materialcount) +
             " materials");
  return true;
}

std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Textures are matched by path with both slash styles treated alike, so "data\a.jpg" and
// "data/a.jpg" are the same file. The set keeps each stored spelling once, and tm_reload gets that
// exact spelling. One failure makes the result false even if another spelling was reloaded.
bool reload_texture(const std::string& name, bool& ours) {
  std::string want = slashes(g.dir + "/" + name);
  std::set<std::string> stored;
  for (int i = 0; i < TM_ENTRIES; i++) {
    const txNode* n = tm_entry(i);
    if (n && !n->free && n->uploaded && slashes(n->name) == want) stored.insert(n->name);
  }
  ours = !stored.empty();
  if (!ours) return false; // no texture of the demo: nothing to do
  bool all = true;
  for (const std::string& s : stored) {
    std::string error;
    int32_t count = tm_reload(s.c_str(), error);
    if (count > 0) log_reload(s + ": " + std::to_string(count) + (count == 1 ? " texture" : " textures"));
    else all = refuse(s, error);
  }
  return all;
}

// `ours`: whether the demo uses the file at all (loaded, refused or read
// only at start), as opposed to a name it has nothing to do with.
bool reload_one(const std::string& name, bool& ours) {
  // Holds for every listed asset, including refused ones; only reload_texture can set it to false.
  ours = true;
  for (const DataAsset& a : data_assets()) {
    if (data_base_name(a.file) != name) continue;
    std::string file = g.dir + "/" + name;
    switch (a.kind) {
    case DataAsset::Timeline: return reload_timeline(file);
    case DataAsset::Layers: return reload_layers(a, file);
    case DataAsset::Scene: return reload_scene(a, file);
    case DataAsset::Texture: return reload_texture(name, ours);
    // Returns false with ours still true, so reload_poll counts the file as answered but not as
    // reloaded.
    case DataAsset::Glyphs:
    case DataAsset::Music: log_reload(file + " changed: it is read only at start"); return false;
    }
  }
  // A name not in the asset list may still be a texture that a scene or layer loaded.
  return reload_texture(name, ours);
}

} // namespace

bool reload_file(const std::string& name) {
  bool ours;
  return reload_one(name, ours);
}

bool reload_start(const std::string& dir) {
  // Ends an earlier watch first, so a second start replaces it.
  reload_stop();
  g.dir = dir;
  std::string error;
  if (!sys_watch_start(dir, error)) {
    log_reload("cannot watch " + dir + ": " + error);
    return false;
  }
  g.watching = true;
  log_reload("watching " + dir + " for changes");
  return true;
}

// With three changed files, one reloaded, one refused and one unknown to the demo, it returns 1
// and sets answered to 2.
int reload_poll(int* answered) {
  if (answered) *answered = 0;
  if (!g.watching) return 0;
  int reloaded = 0;
  for (const std::string& name : sys_watch_poll()) {
    bool ours = false;
    reloaded += reload_one(name, ours) ? 1 : 0;
    if (answered && ours) ++*answered;
  }
  return reloaded;
}

// Does nothing when no watch is running, so it can be called at any time.
void reload_stop() {
  if (g.watching) sys_watch_stop();
  g.watching = false;
}
