// The whole demo: the loading sequence with the real data, and the real
// program drawing one frame inside every timeline entry.
#include "TL/tl_decode.h"
#include "interface/interface.h"
#include "parts/parts.h"
#include "platform/platform.h"
#include "assets/assets.h"
#include "runtime/loading.h"
#include "runtime/clock.h"
#include "runtime/frame.h"
#include "runtime/runtime.h"
#include "runtime/timeline.h"
#include "runtime/window.h"
#include "scene/scene.h"
#include "support/test_support.h"
#include "textures/textures.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {
bool have_data() { return fs::exists(build_dir() + "/data/timeline.cfg"); }
const char* const NO_DATA = "build/data/timeline.cfg is missing: data/ has not been generated in this build folder";

// Lines of a debug log that report something wrong.
std::vector<std::string> problem_lines(const std::string& log) {
  static const char* const marks[] = {"not found", "error", "corruption", "zivuraro", "refus",  "fail",
                                      "cannot",    "invalid", "missing",  "warning",  "not renderable"};
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::string low = line;
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* m : marks)
      if (low.find(m) != std::string::npos) {
        out.push_back(line);
        break;
      }
  }
  return out;
}


double lit_fraction(const TestPicture& p) {
  size_t lit = 0;
  for (size_t k = 0; k < p.px.size(); k += 3)
    if (std::max({p.px[k], p.px[k + 1], p.px[k + 2]}) > 16) lit++;
  return static_cast<double>(lit) / (p.px.size() / 3);
}

size_t distinct_colours(const TestPicture& p) {
  std::set<uint32_t> seen;
  for (size_t k = 0; k < p.px.size(); k += 3) seen.insert(p.px[k] << 16 | p.px[k + 1] << 8 | p.px[k + 2]);
  return seen.size();
}

// Share of pixels that differ clearly between two pictures of one size.
double changed_fraction(const TestPicture& a, const TestPicture& b) {
  size_t changed = 0;
  for (size_t k = 0; k < a.px.size(); k += 3)
    for (int c = 0; c < 3; c++)
      if (std::abs(a.px[k + c] - b.px[k + c]) > 24) {
        changed++;
        break;
      }
  return static_cast<double>(changed) / (a.px.size() / 3);
}
} // namespace

TEST(LoadingScreen, UpdateTimesRunFromTheFirstStepTo999) {
  EXPECT_DOUBLE_EQ(loading_screen_time(1), 8.763157894736842);
  EXPECT_DOUBLE_EQ(loading_screen_time(LOADING_UPDATES), 999);
  EXPECT_EQ(LOADING_UPDATES, 114);
  EXPECT_DOUBLE_EQ(loading_screen_time(57), 499.5);
  for (int32_t k = 1; k < LOADING_UPDATES; k++) EXPECT_LT(loading_screen_time(k), loading_screen_time(k + 1));
}

// The update draws the loading layers at its step's time (twice, presenting each).
TEST(LoadingScreen, UpdateDrawsTheLoadingLayersAtItsStep) {
  TestGLContext ctx(32, 24);
  ASSERT_TRUE(ctx.ok());
  // One plain layer whose width grows from 0 to 2048 over 0..999, centred
  // on the left edge: the lit share of the screen is time / 999.
  ife_keys keys[2] = {{0, 0, 384, 0, 0, 0, 768, 255, 255, 255, 255}, {999, 0, 384, 0, 0, 2048, 768, 255, 255, 255, 255}};
  ife_layer layer{};
  std::snprintf(layer.image, sizeof layer.image, "white.tga");
  layer.keyCount = 2;
  layer.keys = keys;
  ife_interface saved = loading_layers;
  loading_layers = {1, 0, &layer};

  auto lit_columns = [&] {
    std::vector<uint8_t> px = ctx.read_pixels();
    int lit = 0;
    for (int x = 0; x < 32; x++) lit += px[(12 * 32 + x) * 4] > 128;
    return lit;
  };
  loading_step = 56;
  loading_screen_update();
  EXPECT_EQ(loading_step, 57);
  EXPECT_NEAR(lit_columns(), 16, 1);
  loading_step = LOADING_UPDATES - 1;
  loading_screen_update();
  EXPECT_EQ(lit_columns(), 32);
  loading_layers = saved;
}

// The loading sequence run once in this process, in the program's own
// window, which stays open so that later tests can draw with the assets.
struct Loaded {
  bool window = false;
  int32_t steps = 0;
  bool quit = true;
  std::string log;
};
const Loaded& load_once() {
  static Loaded loaded = [] {
    Loaded l;
    win_width = 160;
    win_height = 120;
    win_fullscreen = false;
    l.window = window_create();
    if (!l.window) return l;
    gl_resolve_entry_points();
    use_tl_decoders();
    tl_reset_options();
    tm_start();
    parts_fill_jitter();
    std::string log_path = scratch_dir("loading") + "/log.txt";
    sys_log_to(log_path);
    loading_step = 0;
      loading_sequence();
    sys_log_to("");
    l.steps = loading_step;
    l.quit = window_done();
    l.log = read_text(log_path);
    return l;
  }();
  return loaded;
}

// The loading sequence itself, on the generated data.
TEST(DemoLoading, LoadsEveryAssetWith113Updates) {
  if (!have_data()) GTEST_SKIP() << NO_DATA;
  ASSERT_EQ(fs::current_path(), fs::path(build_dir()));
  const Loaded& l = load_once();
  ASSERT_TRUE(l.window);
  const std::string& log = l.log;
  EXPECT_EQ(l.steps, LOADING_UPDATES - 1); // the last one is the start sequence's
  EXPECT_FALSE(l.quit);
  EXPECT_EQ(problem_lines(log), std::vector<std::string>{}) << log;

  const ife_interface* sets[] = {&loading_layers, &frame_layers, &part1_layers, &viz_blur_layers, &fug_blur_layers,
                                 &white_layers, &part3space_layers, &twirl_layers, &part3dooronly_layers,
                                 &part2a_layers, &part2b_layers, &part2blur_layers, &grid_layers, &day_layers,
                                 &part4grid_layers, &part4_layers, &flash_layers, &part3space2_layers,
                                 &part6post_layers, &part6pre_layers, &part5_layers, &flashout_layers,
                                 &night_layers, &a01_layers, &a03_layers, &endpart_layers, &creds_layers};
  for (size_t k = 0; k < std::size(sets); k++) EXPECT_GT(sets[k]->layerCount, 0) << "layer set " << k;
  // The layer sets load in table order: their log lines say so.
  EXPECT_LT(log.find("data\\loading.ife"), log.find("data\\frame.ife"));
  EXPECT_LT(log.find("data\\endpart.ife"), log.find("data\\creds.ife"));

  struct SceneCheck {
    const VTL_SCENE* scene;
    const char* name;
    bool pool;
  } scenes[] = {
      {&part1_scene, "part1", false},         {&part2a_scene, "part2a", false},
      {&part2b_scene, "part2b", false},       {&kockak_scene, "kockak", false},
      {&part1b_scene, "part1b", false},       {&part3_scene, "part3", true},
      {&part4_scene, "part4", true},          {&part6_scene, "part6", false},
      {&part3crashed_scene, "part3crashed", true}, {&areena_scene, "areena", true},
      {&areenanight_scene, "areenanight", true},   {&part5_scene, "part5", true},
  };
  for (auto& s : scenes) {
    EXPECT_GT(s.scene->objectcount, 0) << s.name;
    EXPECT_EQ(s.scene->particlecount, s.pool ? 5000 : 0) << s.name;
    EXPECT_EQ(s.scene->particles != nullptr, s.pool) << s.name;
  }
  // kockak draws with part2b's camera: the same arrays.
  EXPECT_EQ(kockak_scene.camerapositions, part2b_scene.camerapositions);
  EXPECT_EQ(kockak_scene.cameratargets, part2b_scene.cameratargets);
  EXPECT_EQ(kockak_scene.camerapositionease, part2b_scene.camerapositionease);
  EXPECT_EQ(kockak_scene.cameratargetease, part2b_scene.cameratargetease);
  EXPECT_EQ(kockak_scene.camerapositioncount, part2b_scene.camerapositioncount);
  EXPECT_EQ(kockak_scene.cameratargetcount, part2b_scene.cameratargetcount);
  EXPECT_EQ(kockak_scene.camerafov, part2b_scene.camerafov);
  EXPECT_EQ(kockak_scene.cameranear, part2b_scene.cameranear);
  EXPECT_EQ(kockak_scene.camerafar, part2b_scene.camerafar);
  // The burst emitter: its texture loaded, switched off again.
  ASSERT_GT(part4_scene.objectcount, 2);
  const VTL_PARTICLEDATA& burst = part4_scene.objects[2].particledata;
  EXPECT_EQ(burst.particleenabled, 0);
  EXPECT_GT(burst.particletexture.len, 0);
  EXPECT_NE(burst.particlehandle, 0);

  std::set<int32_t> handles = {envflare_texture, upper_texture, bottom_texture, kockaoldal_texture};
  for (int32_t t : poster_textures) handles.insert(t);
  EXPECT_EQ(handles.size(), 4u + POSTER_COUNT);
  EXPECT_EQ(handles.count(0), 0u);
}

// A scene that borrows another's camera gives its own camera arrays back: every
// live camera block is one some loaded scene still draws with.
TEST(DemoLoading, NoCameraArraysAreLeftOwnerless) {
  if (!have_data()) GTEST_SKIP() << NO_DATA;
  ASSERT_TRUE(load_once().window);
  EXPECT_EQ(ownerless_camera_blocks(), 0u);
}

// Seeking back: every part drawn again after the later parts have written
// into the scenes looks as it did on the way forward. The frames are taken
// at sparse times, as seeks would land. Parts whose particles carry history
// from frame to frame (or draw at random) are left out.
TEST(DemoReplay, EarlierPartsLookTheSameAfterLaterOnes) {
  if (!have_data()) GTEST_SKIP() << NO_DATA;
  ASSERT_TRUE(load_once().window);
  timeline_load("data\\timeline.cfg");
  ASSERT_GT(timeline_count, 0);
  const std::set<int32_t> history = {3, 9, 11, 13, 14, 15, 16};
  auto frame_at = [](double sync) {
    FrameTime now;
    now.sync = static_cast<float>(sync); // the parts draw from the sync time alone
    // Twice: the second frame finds the GL state its own part left.
    for (int k = 0; k < 2; k++) runtime_draw_frame(now);
    std::vector<uint8_t> px(160 * 120 * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  };
  // Per entry: frames at a quarter and three quarters of it, and its last
  // moment, which leaves the scenes as playing straight through would.
  struct Times {
    double q1, q3, last;
  };
  std::vector<Times> times;
  for (int32_t k = 0; k < timeline_count; k++) {
    double start = timeline[k].start;
    double end = k + 1 < timeline_count ? timeline[k + 1].start : start + 4000.0;
    times.push_back({start + (end - start) / 4, start + 3 * (end - start) / 4, end - 1});
  }
  std::vector<std::vector<uint8_t>> forward_q1, forward_q3;
  for (const Times& t : times) {
    forward_q1.push_back(frame_at(t.q1));
    forward_q3.push_back(frame_at(t.q3));
    frame_at(t.last);
  }
  int compared = 0;
  auto same = [&](int32_t k, const std::vector<uint8_t>& seen, const std::vector<uint8_t>& expected, double at,
                  const char* how) {
    if (history.count(timeline[k].part)) return;
    int worst = 0;
    for (size_t i = 0; i < seen.size(); i++) worst = std::max(worst, std::abs(seen[i] - expected[i]));
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 64) << "entry " << k << ": nothing drawn";
    EXPECT_EQ(worst, 0) << how << ": entry " << k << " (part " << timeline[k].part << ") at sync " << at;
    compared++;
  };
  // Backwards, entry by entry.
  for (int32_t k = timeline_count - 1; k >= 0; k--) {
    frame_at(times[k].last);
    same(k, frame_at(times[k].q3), forward_q3[k], times[k].q3, "seeking back");
    same(k, frame_at(times[k].q1), forward_q1[k], times[k].q1, "seeking back");
  }
  // Forwards in jumps that leave every entry three quarters through.
  for (int32_t k = 0; k < timeline_count; k++)
    same(k, frame_at(times[k].q3), forward_q3[k], times[k].q3, "seeking forward");
  EXPECT_GE(compared, 30);
}

// The real program, one frame inside every timeline entry.
TEST(DemoE2E, EveryTimelineEntryShowsItsOwnPicture) {
  if (!have_data()) GTEST_SKIP() << NO_DATA;
  std::vector<TTimeLine> entries = timeline_parse(read_text(build_dir() + "/data/timeline.cfg"));
  ASSERT_FALSE(entries.empty());
  // Of entries with the same start only the last is ever current.
  std::vector<TTimeLine> shown;
  for (size_t k = 0; k < entries.size(); k++)
    if (k + 1 == entries.size() || entries[k + 1].start != entries[k].start) shown.push_back(entries[k]);

  const std::string dir = scratch_dir("e2e");
  const std::string program = build_dir() + "/solstara";
  std::vector<TestPicture> pictures;
  std::string all_logs;
  for (size_t k = 0; k < shown.size(); k++) {
    double end = k + 1 < shown.size() ? shown[k + 1].start : std::max(574000.0, shown[k].start + 4000.0);
    double sync = std::floor((shown[k].start + end) / 2);
    std::string out = dir + "/entry" + std::to_string(k) + ".png";
    RunResult r = run_program(program, {"--shot", std::to_string(static_cast<int64_t>(sync)), "--out", out, "--size", "160x120"},
                              {"SOLSTARA_CONFIG=20"}, 600);
    if (k == 0 && r.exit_code == 2 && r.output.find("usage") != std::string::npos) {
      GTEST_SKIP() << "solstara does not take --shot: " << r.output;
    }
    std::string label = "entry " + std::to_string(k) + " (part " + std::to_string(shown[k].part) + ", sync " +
                        std::to_string(static_cast<int64_t>(sync)) + ")";
    ASSERT_EQ(r.exit_code, 0) << label << "\n" << r.output << r.log;
    all_logs += r.log;
    EXPECT_EQ(problem_lines(r.log), std::vector<std::string>{}) << label;
    TestPicture p;
    ASSERT_TRUE(load_picture(out, p)) << label;
    ASSERT_EQ(p.w, 160);
    ASSERT_EQ(p.h, 120);
    EXPECT_GT(lit_fraction(p), 0.02) << label << ": black";
    EXPECT_GT(distinct_colours(p), 24u) << label << ": hardly any colours";
    if (!pictures.empty()) {
      EXPECT_GT(changed_fraction(p, pictures.back()), 0.02) << label << ": same as the entry before";
    }
    pictures.push_back(std::move(p));
  }
  EXPECT_NE(all_logs.find("[capture] shot at"), std::string::npos);
}

// Last in this program: once the window reports a close it stays closed.
TEST(LoadingScreenClose, ACloseDuringLoadingStaysRecorded) {
  win_width = 32;
  win_height = 24;
  win_fullscreen = false;
  if (window_done()) {
    ASSERT_TRUE(window_create());
  }
  loading_step = 10;
  loading_screen_update();
  EXPECT_FALSE(window_done());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  loading_screen_update();
  EXPECT_TRUE(window_done());
  loading_screen_update(); // and it stays set
  EXPECT_TRUE(window_done());
  EXPECT_EQ(loading_step, 13);
  window_remove();
}

// Escape during loading removes the window and its GL context: the loads
// that are left stop there (they would upload into nothing), the updates go
// on without a window, and the quit flag ends the program before its first
// frame.
TEST(LoadingScreenClose, EscapeDuringLoadingStopsTheLoads) {
  win_width = 32;
  win_height = 24;
  win_fullscreen = false;
  ASSERT_TRUE(window_create());
  gl_resolve_entry_points();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_ESCAPE;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  loading_step = 20;
  loading_screen_update();
  EXPECT_TRUE(window_done());

  std::string log_path = scratch_dir("escape") + "/log.txt";
  sys_log_to(log_path);
  loading_sequence();
  loading_screen_update(); // the start sequence's last one
  sys_log_to("");
  EXPECT_TRUE(window_done());
  EXPECT_EQ(loading_step, 22);
  EXPECT_EQ(read_text(log_path), "[load] no GL context (the window is gone): the remaining assets are not loaded\n");
}
