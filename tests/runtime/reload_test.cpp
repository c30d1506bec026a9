// Live reload: files edited under a running demo replace what it uses, and
// an edit that does not load leaves the old version in place.
#include "TL/tl_decode.h"
#include "platform/platform.h"
#include "runtime/assets.h"
#include "runtime/reload.h"
#include "runtime/timeline.h"
#include "scene/scene.h"
#include "support/test_support.h"
#include "textures/textures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

txBitmap* test_tl_load(const char* name) {
  std::string error;
  return tl_load_file(name, error);
}

// Writes a file as an editor that saves through a temporary file does.
void save_by_rename(const std::string& path, const std::string& text) {
  write_text(path + ".tmp", text);
  fs::rename(path + ".tmp", path);
}

// Writes a copy of a scene with only its first n objects.
void write_smaller_scene(const std::string& from, const std::string& to, int32_t n) {
  VTL_SCENE s{};
  ASSERT_TRUE(vtl_loadscenefile(s, from.c_str()));
  int32_t all = s.objectcount;
  s.objectcount = n;
  fs::remove(to);
  EXPECT_TRUE(vtl_writescene(s, to.c_str()));
  s.objectcount = all;
  vtl_freescene(s);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

} // namespace

// In this process, with a GL context: the handles change, or stay.
TEST(Reload, ScenesAndTimelineSwapIntoTheirHandlesOrStay) {
  TestGLContext ctx(64, 64);
  ASSERT_TRUE(ctx.ok());
  gl_extension_setup();
  txLoad = test_tl_load;
  txFree = tl_free;
  txOptions = tl_set_option;
  tm_start();
  std::string dir = scratch_dir("reload_unit");
  for (const char* f : {"part2b.vtl", "kockak.vtl", "timeline.cfg"}) fs::copy_file(build_dir() + "/data/" + f, dir + "/" + f);
  for (const auto& e : fs::directory_iterator(build_dir() + "/data"))
    if (e.path().extension() == ".tga") fs::create_symlink(e.path(), dir + "/" + e.path().filename().string());
  reload_start(dir);

  ASSERT_TRUE(reload_file("part2b.vtl"));
  ASSERT_TRUE(reload_file("kockak.vtl"));
  EXPECT_GE(kockak_scene.objectcount, 25);
  // kockak draws with part2b's camera, also after either is reloaded.
  EXPECT_EQ(kockak_scene.camerapositions, part2b_scene.camerapositions);
  ASSERT_TRUE(reload_file("part2b.vtl"));
  EXPECT_EQ(kockak_scene.camerapositions, part2b_scene.camerapositions);
  EXPECT_EQ(kockak_scene.cameratargetease, part2b_scene.cameratargetease);

  int32_t objects = kockak_scene.objectcount;
  VTL_OBJECT* before = kockak_scene.objects;
  write_smaller_scene(dir + "/kockak.vtl", dir + "/kockak.vtl", 10);
  EXPECT_FALSE(reload_file("kockak.vtl"));
  EXPECT_EQ(kockak_scene.objectcount, objects);
  EXPECT_EQ(kockak_scene.objects, before);
  fs::remove(dir + "/part2b.vtl");
  write_text(dir + "/part2b.vtl", "not a scene");
  EXPECT_FALSE(reload_file("part2b.vtl"));
  EXPECT_EQ(kockak_scene.camerapositions, part2b_scene.camerapositions);

  ASSERT_TRUE(reload_file("timeline.cfg"));
  int32_t entries = timeline_count;
  EXPECT_GT(entries, 10);
  EXPECT_EQ(timeline[entries].start, TIMELINE_END_MARKER);
  write_text(dir + "/timeline.cfg", "# nothing left\n");
  EXPECT_FALSE(reload_file("timeline.cfg"));
  EXPECT_EQ(timeline_count, entries);
  EXPECT_FALSE(reload_file("notes.txt")); // nothing the demo loads
  reload_stop();
}

// The real program in a copied bundle, files edited while it plays.
TEST(Reload, EditsUnderTheRunningDemo) {
  std::string dir = scratch_dir("reload_e2e");
  copy_bundle(dir, true);
  std::string data = dir + "/data";
  std::string log_path = dir + "/debug.log";
  std::string layers = read_text(data + "/part1.ife");
  std::string timeline_text = read_text(data + "/timeline.cfg");
  ASSERT_FALSE(layers.empty());

  std::atomic<bool> stop{false};
  std::vector<std::string> missed;
  std::thread editor([&] {
    auto wait_for = [&](const std::string& line, double seconds) {
      auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      while (!stop && std::chrono::steady_clock::now() < until) {
        if (read_text(log_path).find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      missed.push_back(line);
      return false;
    };
    if (!wait_for("[reload] watching data for changes", 90)) return;
    // A layer set edited in place, then broken, then the timeline saved
    // through a temporary file, then broken, then a scene with too few
    // objects and a texture that is no image.
    write_text(data + "/part1.ife", replaced(layers, "255 255 255 255", "255 128 128 255"));
    wait_for("[reload] data/part1.ife: 2 layers", 10);
    write_text(data + "/part1.ife", replaced(layers, "\n-\n5\n2\n", "\n-\nfive\n2\n"));
    wait_for("[reload] data/part1.ife refused, the old version stays: data/part1.ife: line 8", 10);
    save_by_rename(data + "/timeline.cfg", replaced(timeline_text, "bar2       8000", "bar2       9000"));
    wait_for("[reload] data/timeline.cfg: ", 10);
    save_by_rename(data + "/timeline.cfg", "# emptied by mistake\n");
    wait_for("[reload] data/timeline.cfg refused, the old version stays: no timeline entries", 10);
    write_smaller_scene(data + "/kockak.vtl", data + "/kockak.vtl.new", 10);
    fs::rename(data + "/kockak.vtl.new", data + "/kockak.vtl");
    wait_for("[reload] data/kockak.vtl refused, the old version stays: has 10 objects, needs 25", 10);
    save_by_rename(data + "/upper.tga", "no image");
    wait_for("[reload] data\\upper.tga refused, the old version stays", 10);
    // Images saved again: every texture made from them is replaced.
    for (const char* image : {"upper.tga", "gold.tga"}) {
      fs::copy_file(build_dir() + "/data/" + image, data + "/" + image + ".tmp");
      fs::rename(data + "/" + image + ".tmp", data + "/" + image);
    }
    wait_for("[reload] data\\upper.tga: 1 texture", 10);
    wait_for("[reload] data/gold.tga: ", 10);
  });
  RunResult r = run_program(dir + "/solstara", {"-debug"},
                            {"SOLSTARA_CONFIG=20", "SOLSTARA_RUN_MS=9000", "SOLSTARA_LOG=" + log_path});
  stop = true;
  editor.join();
  std::string log = read_text(log_path);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const std::string& m : missed) ADD_FAILURE() << "not in the log: " << m;
  EXPECT_NE(log.find("[reload] warning: data/timeline.cfg:9: entry starts at 9000, off the bar line"), std::string::npos);
  // Still running to its end, not stopped by any of the broken edits.
  EXPECT_NE(log.find("[debug] loop ended"), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}
