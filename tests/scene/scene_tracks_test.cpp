// Ease vectors, the data half of the preparation, and the key tracks.
#include "scene_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

VTL_VECTOR vec(const VTL_KEYVECTOR& k) { return {k.x, k.y, k.z}; }

void expect_vec(const VTL_VECTOR& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(SceneEase, ThreeKeysAndShortTracks) {
  VTL_KEYVECTOR k[3] = {{0, 0, 0, 0}, {10, 6, 0, 0}, {20, 12, 6, 0}};
  VTL_VECTOR e[3];
  vtl_easevectors(k, 3, e);
  // End keys get a sixth of the step to their one neighbour, inner keys a sixth of the way between
  // both neighbours: (12, 6, 0) / 6 = (2, 1, 0) for the middle key.
  expect_vec(e[0], 1, 0, 0);
  expect_vec(e[1], 2, 1, 0);
  expect_vec(e[2], 1, 1, 0);
  vtl_easevectors(k, 2, e);
  expect_vec(e[0], 1, 0, 0);
  expect_vec(e[1], 1, 0, 0);
  // One key: nothing outside the track is read (the sentinel after it would
  // give a non-zero vector).
  VTL_KEYVECTOR one[2] = {{0, 5, 5, 5}, {1, 1e30f, 1e30f, 1e30f}};
  vtl_easevectors(one, 1, e);
  expect_vec(e[0], 0, 0, 0);
}

TEST(ScenePrepare, EaseOnlyWithBothTracksResetsAndMaxPass) {
  VTL_SCENE s;
  build_small_scene(s);
  s.objects[0].passno = 3;
  s.objects[1].rotation = {1, 2, 3};
  s.objects[1].offset = {4, 5, 6};
  vtl_preparedata(s);
  EXPECT_EQ(s.maxpassno, 3);
  expect_vec(s.objects[1].rotation, 0, 0, 0);
  expect_vec(s.objects[1].offset, 0, 0, 0);
  ASSERT_NE(s.camerapositionease, nullptr);
  ASSERT_NE(s.cameratargetease, nullptr);
  // The eye goes from y = -10 to y = -20, so the last key's ease is -10 / 6.
  expect_vec(s.camerapositionease[1], 0, -10.0f / 6, 0);
  vtl_freescene(s);

  // A position track without a target track: no ease arrays at all.
  build_small_scene(s);
  std::vector<VTL_KEYVECTOR> cp = {{0, 0, 0, 0}, {10, 1, 1, 1}};
  vtl_setcamera(s, cp, {});
  vtl_preparedata(s);
  EXPECT_EQ(s.camerapositionease, nullptr);
  EXPECT_EQ(s.cameratargetease, nullptr);
  vtl_freescene(s);
}

TEST(SceneTracks, SegmentSelection) {
  VTL_KEYVECTOR k[4] = {{0, 0, 0, 0}, {10, 1, 0, 0}, {10, 2, 0, 0}, {20, 3, 0, 0}};
  struct Case {
    float t;
    int32_t key;
    bool interpolate;
  } cases[] = {{-1, 0, false}, {0, 0, false}, {5, 0, true}, {10, 2, true}, {15, 2, true}, {20, 3, false}, {99, 3, false}};
  // A segment includes its start time but not its end: t = 10 fits neither 0 to 10 nor the empty
  // 10 to 10, so it belongs to key 2. Where interpolate is false, the key's own value is held.
  for (const Case& c : cases) {
    VTL_SEGMENT s = vtl_tracksegment(k, 4, c.t);
    EXPECT_EQ(s.key, c.key) << c.t;
    EXPECT_EQ(s.interpolate, c.interpolate) << c.t;
  }
  // Keys 0, 10, 10, 20 at t = 10: the zero-length segment is skipped and the
  // third key's value comes out, on both kinds of track.
  expect_vec(vtl_lineartrack(k, 4, 10), 2, 0, 0);
  VTL_VECTOR e[4];
  vtl_easevectors(k, 4, e);
  expect_vec(vtl_cameratrack(k, e, 4, 10), 2, 0, 0);
}

TEST(SceneTracks, LinearTrackEndsInnerKeysAndOneKey) {
  VTL_KEYVECTOR k[3] = {{0, 0, 0, 0}, {10, 10, -10, 4}, {30, 30, 10, 4}};
  expect_vec(vtl_lineartrack(k, 3, -5), 0, 0, 0);
  // A quarter of the way from key 0 to key 1: 10, -10 and 4, each times 0.25.
  expect_vec(vtl_lineartrack(k, 3, 2.5f), 2.5f, -2.5f, 1);
  expect_vec(vtl_lineartrack(k, 3, 10), 10, -10, 4);
  expect_vec(vtl_lineartrack(k, 3, 20), 20, 0, 4);
  expect_vec(vtl_lineartrack(k, 3, 30), 30, 10, 4);
  expect_vec(vtl_lineartrack(k, 3, 1e9f), 30, 10, 4);
  expect_vec(vtl_lineartrack(k, 1, 1e9f), 0, 0, 0);
  VTL_VECTOR e[1] = {{0, 0, 0}};
  // k + 1 with a count of 1 makes the key at time 10 the whole track, and its value holds both
  // before and after that time.
  expect_vec(vtl_cameratrack(k + 1, e, 1, -3), 10, -10, 4);
  expect_vec(vtl_cameratrack(k + 1, e, 1, 500), 10, -10, 4);
}

TEST(SceneTracks, TwoKeyCameraCoversTheSmoothStepOfTheWay) {
  VTL_KEYVECTOR k[2] = {{100, 2, 4, 6}, {300, 12, 4, -14}};
  VTL_VECTOR e[2];
  vtl_easevectors(k, 2, e);
  for (int i = 0; i <= 20; i++) {
    double s = i / 20.0;
    float t = static_cast<float>(100 + 200 * s);
    // The share of the way covered at s: 0, 0.5 and 1 at the start, middle and end. At s = 0.25 it
    // is 0.203125, so x is 4.03125. The slope is 0.5 at both ends, three times the ease vector's
    // sixth of the step.
    double f = 0.5 * s + 1.5 * s * s - s * s * s;
    VTL_VECTOR p = vtl_cameratrack(k, e, 2, t);
    EXPECT_NEAR(p.x, 2 + 10 * f, 2e-5) << s;
    EXPECT_NEAR(p.y, 4, 2e-5) << s;
    EXPECT_NEAR(p.z, 6 - 20 * f, 2e-5) << s;
  }
}

TEST(SceneTracks, CameraPassesThroughEveryKey) {
  // Uneven gaps of 7, 43 and 1 and a turn back in x: the ease vectors may bend the path between
  // keys but not move it off them.
  VTL_KEYVECTOR k[4] = {{0, 0, 0, 0}, {7, 6, 0, 0}, {50, 12, 6, 0}, {51, -3, 2, 9}};
  VTL_VECTOR e[4];
  vtl_easevectors(k, 4, e);
  for (const VTL_KEYVECTOR& key : k) {
    VTL_VECTOR p = vtl_cameratrack(k, e, 4, static_cast<float>(key.time));
    VTL_VECTOR want = vec(key);
    EXPECT_FLOAT_EQ(p.x, want.x);
    EXPECT_FLOAT_EQ(p.y, want.y);
    EXPECT_FLOAT_EQ(p.z, want.z);
  }
}

TEST(SceneTracks, TimesThatDoNotAscendStayInsideTheTrack) {
  // Four keys, then a poisoned fifth that must never be read.
  struct Case {
    int32_t times[4];
    float t;
    int32_t key;
    bool interpolate;
  } cases[] = {
      {{5, 50, 30, 40}, 35, 2, true},          // two segments hold t: the last one wins
      {{50, 10, 20, 30}, 15, 0, false},        // at or below the first key time
      {{0, 50, 10, 5}, 30, 3, false},          // at or above the last key time
      {{0, 50, 10, 60}, 55, 2, true},          // 10 <= 55 < 60
      {{0, 30, 20, 40}, NAN, 0, false},        // t matches nothing at all: key 0 holds
  };
  for (const Case& c : cases) {
    VTL_KEYVECTOR k[5];
    for (int i = 0; i < 4; i++) k[i] = {c.times[i], float(i + 1), 0, 0};
    k[4] = {c.times[3] + 1, 1e30f, 1e30f, 1e30f};
    VTL_SEGMENT s = vtl_tracksegment(k, 4, c.t);
    EXPECT_EQ(s.key, c.key) << c.t;
    EXPECT_EQ(s.interpolate, c.interpolate) << c.t;
    VTL_VECTOR e[4];
    vtl_easevectors(k, 4, e);
    for (VTL_VECTOR v : {vtl_lineartrack(k, 4, c.t), vtl_cameratrack(k, e, 4, c.t)}) {
      // The real keys have y = 0 and the fifth 1e30, so a huge y means the fifth was read. The
      // negated form lets a NaN result pass, for the case where t is NaN.
      EXPECT_FALSE(std::fabs(v.y) > 1e20f) << c.t;
      if (!std::isnan(c.t)) {
        // The keys' x values run from 1 to 4; the wider bounds leave room for the eased curve to
        // overshoot.
        EXPECT_TRUE(v.x >= -10 && v.x <= 10) << c.t;
      }
    }
  }
}

TEST(SceneTracks, ObjectsAndLightsWithoutKeys) {
  VTL_SCENE s;
  build_small_scene(s);
  s.objects[0].pivot = {1, 2, 3};
  // Without position keys an object evaluates to zero, not to its pivot, while a light falls back
  // to its pos.
  expect_vec(vtl_evalobjectpos(s, 0, 5), 0, 0, 0);
  expect_vec(vtl_evallightpos(s, 0, 5), 5, 6, 7);
  std::vector<VTL_KEYVECTOR> lp = {{0, 0, 0, 0}, {10, 10, 0, 0}};
  vtl_setlightpositions(s, 0, lp);
  // Once the light has keys, pos no longer counts: halfway from 0 to 10 gives x = 5.
  expect_vec(vtl_evallightpos(s, 0, 5), 5, 0, 0);
  // The result is left in the global vtl_target; 50 is halfway between the target keys at 0 and
  // 100.
  vtl_evalcamera(s, 50);
  expect_vec(vtl_target, 0.5f, 0, 0);
  vtl_freescene(s);
}

} // namespace
