// Live reload: files edited under a running demo replace what it uses, and
// an edit that does not load leaves the old version in place.
#include "TL/tl_decode.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "assets/assets.h"
#include "runtime/reload.h"
#include "runtime/timeline.h"
#include "scene/scene.h"
#include "support/test_support.h"
#include "textures/textures.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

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

// Runs of the real program here last as long as their edits need, not a
// fixed time that a loaded machine can outlast: a long SOLSTARA_RUN_MS, and
// the program ended when the edits are done, as a window close would end it
// (SDL turns SIGTERM into a quit event, the loop ends, the exit is normal).
constexpr const char* LONG_RUN = "SOLSTARA_RUN_MS=40000";

void end_program(const std::string& program) { signal_program(program, SIGTERM); }

// Ends the program when the editing thread leaves, however it leaves, once
// the program has said it is running (SDL catches SIGTERM from then on).
struct EndWhenDone {
  std::string program;
  bool running = false;
  ~EndWhenDone() {
    if (running) end_program(program);
  }
};

struct Rect {
  int x0, y0, x1, y1; // pixels, top row 0, x1 and y1 excluded
  bool has(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Where a layer's first key puts its quad in a frame of w x h pixels (the
// layer screen is 1024 x 768 with y up), grown or shrunk by margin pixels.
Rect layer_rect(const ife_keys& k, int w, int h, int margin) {
  double sx = w / 1024.0, sy = h / 768.0;
  return Rect{static_cast<int>((k.x - k.width / 2) * sx) - margin, static_cast<int>((768 - k.y - k.height / 2) * sy) - margin,
              static_cast<int>((k.x + k.width / 2) * sx) + margin, static_cast<int>((768 - k.y + k.height / 2) * sy) + margin};
}

// The pixels only layer `which` of the set covers: inside its quad, away
// from its edges, and outside every layer drawn after it.
std::vector<std::pair<int, int>> own_pixels(const ife_interface& set, int which, int w, int h) {
  Rect own = layer_rect(set.layers[which].keys[0], w, h, -2);
  std::vector<Rect> over;
  for (int32_t i = which + 1; i < set.layerCount; i++) over.push_back(layer_rect(set.layers[i].keys[0], w, h, 2));
  std::vector<std::pair<int, int>> px;
  for (int y = std::max(own.y0, 0); y < std::min(own.y1, h); y++)
    for (int x = std::max(own.x0, 0); x < std::min(own.x1, w); x++)
      if (std::none_of(over.begin(), over.end(), [&](const Rect& r) { return r.has(x, y); })) px.push_back({x, y});
  return px;
}

// A debug log read while the program writes it.
struct LogWatch {
  std::string path;
  const std::atomic<bool>& stop;
  std::vector<std::string> missed;

  // Position of the first `line` at or after `from`, or npos when it has not
  // come by the deadline or the program has ended.
  size_t wait_for(const std::string& line, size_t from, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      bool last = stop || std::chrono::steady_clock::now() >= until;
      std::string log = read_text(path);
      size_t at = from <= log.size() ? log.find(line, from) : std::string::npos;
      if (at != std::string::npos) return at;
      if (last) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    missed.push_back(line);
    return std::string::npos;
  }
  // The frame saved after the reload logged at `reload_at`: the first frame
  // line after it. Empty when none came.
  std::string frame_after(size_t reload_at, double seconds) {
    if (reload_at == std::string::npos) return "";
    const std::string saved = " saved to ";
    size_t at = wait_for("[debug] frame after reload ", reload_at, seconds);
    if (at == std::string::npos) return "";
    // The whole line: the log can be read between two writes of it.
    size_t end = wait_for("\n", at, seconds);
    if (end == std::string::npos) {
      missed.back() = "the end of the frame line: " + read_text(path).substr(at);
      return "";
    }
    std::string line = read_text(path).substr(at, end - at);
    size_t cut = line.find(saved);
    if (cut == std::string::npos) {
      missed.push_back("a saved frame: " + line);
      return "";
    }
    return line.substr(cut + saved.size());
  }
};

} // namespace

// In this process, with a GL context: the handles change, or stay.
TEST(Reload, ScenesAndTimelineSwapIntoTheirHandlesOrStay) {
  TestGLContext ctx(64, 64);
  ASSERT_TRUE(ctx.ok());
  gl_extension_setup();
  use_tl_decoders();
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
  // kockak's own camera arrays went back each time it took part2b's.
  EXPECT_EQ(ownerless_camera_blocks(), 0u);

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
    EndWhenDone end{dir + "/solstara"};
    auto wait_for = [&](const std::string& line, double seconds) {
      auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      while (!stop && std::chrono::steady_clock::now() < until) {
        if (read_text(log_path).find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      missed.push_back(line);
      return false;
    };
    // From the first frame on: a file written in place while the loading
    // sequence reads it could be read half written.
    if (!wait_for("[debug] viewport ", 120)) return;
    end.running = true;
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
  RunResult r =
      run_program(dir + "/solstara", {"-debug"}, {"SOLSTARA_CONFIG=20", LONG_RUN, "SOLSTARA_LOG=" + log_path});
  stop = true;
  editor.join();
  std::string log = read_text(log_path);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const std::string& m : missed) ADD_FAILURE() << "not in the log: " << m;
  EXPECT_NE(log.find("[reload] warning: data/timeline.cfg:9: entry starts at 9000, off the bar line"), std::string::npos);
  // Still running after the last edit and ended normally, not stopped by
  // any of the broken edits.
  EXPECT_NE(log.find("[debug] loop ended"), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
}

// The real program again, with the frame drawn after each reload saved: a
// layer drawn in every part changes colour on screen when its file is
// edited, and stays as it was when the edit does not load. The first edit is
// saved while the assets still load, and is in use from the first frame.
TEST(Reload, EditsShowInTheFramesDrawnAfterThem) {
  std::string dir = scratch_dir("reload_frames");
  copy_bundle(dir, true);
  std::string data = dir + "/data";
  std::string log_path = dir + "/debug.log";
  std::string frame_text = read_text(data + "/frame.ife");
  std::string timeline_text = read_text(data + "/timeline.cfg");
  ASSERT_FALSE(frame_text.empty());

  // The edit: the frame's layer 0 (the top bar, one key, drawn opaque over
  // every part at layer time 0) in another colour.
  ife_interface set{};
  std::string error;
  ASSERT_TRUE(ife_parse(frame_text, "frame.ife", set, error)) << error;
  ASSERT_GE(set.layerCount, 1);
  ASSERT_EQ(set.layers[0].keyCount, 1);
  ASSERT_EQ(set.layers[0].blend, 0);
  const ife_keys old_key = set.layers[0].keys[0];
  const uint8_t edited[3] = {200, 40, 10};
  ASSERT_FALSE(old_key.red == edited[0] && old_key.green == edited[1] && old_key.blue == edited[2]);
  auto recoloured = [&](float r, float g, float b) {
    set.layers[0].keys[0].red = r, set.layers[0].keys[0].green = g, set.layers[0].keys[0].blue = b;
    std::string text = ife_format(set, &error);
    EXPECT_FALSE(text.empty()) << error;
    return text;
  };
  std::string edited_text = recoloured(edited[0], edited[1], edited[2]);
  // Broken: a third colour, cut off in the middle of the file, so that a
  // partial load would show.
  std::string broken_text = recoloured(10, 200, 40);
  broken_text = broken_text.substr(0, broken_text.size() / 2) + "\n@@ garbled";
  set.layers[0].keys[0] = old_key;
  // The timeline edit: the intro's second entry a streak shorter.
  std::string new_timeline = replaced(timeline_text, "bar2       8000  1    8000       80", "bar2       8000  1    8000       40");
  size_t entries = timeline_parse(new_timeline).size();
  ASSERT_GT(entries, 0u);

  std::atomic<bool> stop{false};
  LogWatch log{log_path, stop, {}};
  std::string before, after, after_broken;
  std::thread editor([&] {
    EndWhenDone end{dir + "/solstara"};
    // Saved whole (a rename) while the layer sets load: read at start or
    // not, the change is reloaded at the first frame.
    if (log.wait_for("[ife] load: data\\frame.ife", 0, 120) == std::string::npos) return;
    end.running = true;
    save_by_rename(data + "/timeline.cfg", new_timeline);
    before = log.frame_after(log.wait_for("[reload] data/timeline.cfg: " + std::to_string(entries) + " entries", 0, 30), 30);
    write_text(data + "/frame.ife", edited_text);
    after = log.frame_after(log.wait_for("[reload] data/frame.ife: " + std::to_string(set.layerCount) + " layers", 0, 30), 30);
    write_text(data + "/frame.ife", broken_text);
    after_broken = log.frame_after(log.wait_for("[reload] data/frame.ife refused, the old version stays: ", 0, 30), 30);
  });
  RunResult r = run_program(dir + "/solstara", {"-debug"},
                            {"SOLSTARA_CONFIG=20", LONG_RUN, "SOLSTARA_LOG=" + log_path,
                             "SOLSTARA_RELOAD_PNG=" + dir + "/reload-"});
  stop = true;
  editor.join();
  ASSERT_EQ(r.exit_code, 0) << r.output;
  for (const std::string& m : log.missed) ADD_FAILURE() << "not in the log: " << m;
  ASSERT_TRUE(log.missed.empty()) << read_text(log_path);

  TestPicture f0, f1, f2;
  ASSERT_TRUE(load_picture(before, f0)) << before;
  ASSERT_TRUE(load_picture(after, f1)) << after;
  ASSERT_TRUE(load_picture(after_broken, f2)) << after_broken;
  ASSERT_TRUE(f0.w == f1.w && f0.h == f1.h && f1.w == f2.w && f1.h == f2.h);
  std::vector<std::pair<int, int>> bar = own_pixels(set, 0, f0.w, f0.h);
  ASSERT_GT(bar.size(), 5000u); // the bar, less its edges and the label over it
  // The layer's texture is white: what shows is the key's colour.
  auto shows = [](const uint8_t* px, float r, float g, float b) {
    return std::abs(px[0] - r) <= 2 && std::abs(px[1] - g) <= 2 && std::abs(px[2] - b) <= 2;
  };
  int wrong_before = 0, wrong_after = 0, changed_by_broken = 0;
  for (auto [x, y] : bar) {
    wrong_before += !shows(f0.at(x, y), old_key.red, old_key.green, old_key.blue);
    wrong_after += !shows(f1.at(x, y), edited[0], edited[1], edited[2]);
    changed_by_broken += !std::equal(f1.at(x, y), f1.at(x, y) + 3, f2.at(x, y));
  }
  EXPECT_EQ(wrong_before, 0) << "of " << bar.size() << " pixels of the bar before the edit";
  EXPECT_EQ(wrong_after, 0) << "of " << bar.size() << " pixels of the bar after the edit";
  EXPECT_EQ(changed_by_broken, 0) << "of " << bar.size() << " pixels changed by the refused edit";
  ife_free(set);
}
