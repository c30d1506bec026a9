// The part routines' arithmetic: what each routine derives from the sync time.
#include "parts/part_crash.h"
#include "parts/part_hall.h"
#include "parts/part_math.h"
#include "parts/part_opening.h"
#include "parts/part_posters.h"
#include "parts/part_trench.h"
#include "parts/part_wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {
// Checks the timing and geometry formulas behind the part routines against numbers worked out by
// hand. The tests pass in elapsed time, or the raw sync time for the blink and one orbit, with a
// routine's parameters and compare the pose, radius, colour factor or index that comes back.
// Several formulas share one step: elapsed time divided by param1 gives a progress u that is held
// within 0 to 1000. Larger results build on smaller ones, as the trench segments take the lift and
// scroll, and the cube poses take the table. The tests share no state beyond PI and the vector
// helper, so they can run in any order.
constexpr double PI = 3.14159265358979323846;

// Compares in double with an absolute tolerance per component. Callers pass a tolerance of 0 where
// the result must be exact, as for cubes that have not moved.
void expect_vec(const PartVec& v, double x, double y, double z, double tol = 1e-3) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}
} // namespace

// The rounded time modulo 200 is on for 101 to 199 and off for 0 to 100. For example 12345 leaves
// 145, on, while 300.5 rounds to the even 300 and leaves 100, off.
TEST(PartMath, BlinkRoundsHalvesToEvenThenModulo200) {
  struct Case {
    float sync;
    bool on;
  } cases[] = {
      {0, false},     {100, false},   {100.5f, false}, // 100.5 rounds to 100
      {100.6f, true}, {101, true},    {101.5f, true},  {150, true},   {199.4f, true},
      {199.5f, false}, // 199.5 rounds to 200
      {250, false},   {300.5f, false}, {301, true},     {12345, true},  {12300, false},
  };
  for (auto& c : cases) EXPECT_EQ(part_blink(c.sync), c.on) << c.sync;
}

TEST(PartMath, TypedLinesFollowOneAnother) {
  // D 5500, k0 1: nothing before 5500; at 13750 line 1 complete, line 2 half typed.
  EXPECT_LT(part_text_progress(5499, 5500, 1, 1), 0);
  EXPECT_FLOAT_EQ(part_text_progress(5500, 5500, 1, 1), 0);
  EXPECT_FLOAT_EQ(part_text_progress(13750, 5500, 1, 1), 1.5f);
  EXPECT_FLOAT_EQ(part_text_progress(13750, 5500, 1, 2), 0.5f);
  EXPECT_LT(part_text_progress(13750, 5500, 1, 3), 0);
  // The trench block (D 3800, k0 4) starts its first line at 15200, its last (20th) ends at 91200.
  EXPECT_FLOAT_EQ(part_text_progress(15200, 3800, 4, 1), 0);
  // 91200 / 3800 = 24, less k0 4 and the 19 lines before it, leaves exactly 1.
  EXPECT_FLOAT_EQ(part_text_progress(91200, 3800, 4, 20), 1);
}

TEST(PartMath, ElapsedTimeIsSyncMinusOrigin) {
  EXPECT_FLOAT_EQ(part_elapsed(26747.5f, 24000), 2747.5f);
  // A time before the origin stays negative; the difference is not clamped here, so the later
  // formulas have to cope with it.
  EXPECT_FLOAT_EQ(part_elapsed(100, 4000), -3900);
}

// param3 picks the scene, the axis and the sign together: 0 and 2 turn the main scene about z by r
// and -r, 1 and 4 turn the close one about x by r and -r. Other values, including fractions such
// as 0.5, select no scene and leave both angles 0.
TEST(PartMath, Id1PoseBySceneSwitch) {
  // r = param2 - e / param1 = 30 - 1000 / 4 = -220
  struct Case {
    float param3;
    Part1Scene scene;
    float z, x;
  } cases[] = {
      {0, PART1_MAIN, -220, 0}, {2, PART1_MAIN, 220, 0},  {1, PART1_CLOSE, 0, -220},
      {4, PART1_CLOSE, 0, 220}, {3, PART1_NONE, 0, 0},    {0.5f, PART1_NONE, 0, 0},
  };
  for (auto& c : cases) {
    Part1Pose p = part1_pose(1000, 4, 30, c.param3);
    EXPECT_EQ(p.scene, c.scene) << c.param3;
    EXPECT_FLOAT_EQ(p.z_rotation, c.z) << c.param3;
    EXPECT_FLOAT_EQ(p.x_rotation, c.x) << c.param3;
  }
}

// The second argument scales the swing and the third is the middle value, so 0.2 and 0.8 swing
// between 0.5 and 1.1.
TEST(PartMath, Id1FovWobblesAroundPart1sWithPeriod11000) {
  EXPECT_FLOAT_EQ(part1_fov(0, 0.2f, 0.8f), 0.8f);
  EXPECT_NEAR(part1_fov(2750, 0.2f, 0.8f), 0.8 + 1.5 * 0.2, 1e-6);  // quarter period: the top
  EXPECT_NEAR(part1_fov(8250, 0.2f, 0.8f), 0.8 - 1.5 * 0.2, 1e-6);  // three quarters: the bottom
  EXPECT_NEAR(part1_fov(11000 + 1234, 0.2f, 0.8f), part1_fov(1234, 0.2f, 0.8f), 1e-6);
}

TEST(PartMath, Id6BobsEveryObjectByItsIndex) {
  EXPECT_FLOAT_EQ(part6_bob(5000, 0), 0);
  EXPECT_NEAR(part6_bob(7000, 1), std::sin(0.5) * 40, 1e-4);
  // One index step counts as much as 1000 units of time: 7000 with index 1 and 1000 with index 7
  // both add up to 8000 and must give the same height.
  EXPECT_NEAR(part6_bob(1000, 7), std::sin(0.5) * 40, 1e-4);
}

// The angle is -0.36 * u, one full turn over the part. The second half takes over at u = 500
// exactly, where the angle is -180, so the rotation runs on unbroken across the change of scene.
TEST(PartMath, Id7HalfTurnHandOver) {
  const float p1 = 4;
  struct Case {
    float e;
    float u;
    bool second;
    float rot;
  } cases[] = {
      {-100, 0, false, 0},                        // before the part: u 0
      {0, 0, false, 0},
      {499 * p1, 499, false, -179.64f},           // part2a turned by -179.64
      {500 * p1, 500, true, -180},                // part2b at -180
      {750 * p1, 750, true, -270},
      {1000 * p1, 1000, true, -360},
      {5000 * p1, 1000, true, -360},              // after 1000 * param1 it stays 1000
  };
  for (auto& c : cases) {
    Part7Turn t = part7_turn(c.e, p1);
    EXPECT_FLOAT_EQ(t.u, c.u) << c.e;
    EXPECT_EQ(t.second_half, c.second) << c.e;
    EXPECT_NEAR(t.z_rotation, c.rot, 1e-3) << c.e;
  }
}

// The offset falls by 18 for each unit of u and the angle by 0.1, so at u = 1000 they reach 0 and
// 95 - 100 = -5. Past the end the offset stays at 0 and does not go negative.
TEST(PartMath, Id11SlidesInAndTurns) {
  const float p1 = 8;
  EXPECT_FLOAT_EQ(part11_offset_y(0, p1), 18000);
  EXPECT_FLOAT_EQ(part11_offset_y(500 * p1, p1), 9000);
  EXPECT_FLOAT_EQ(part11_offset_y(1000 * p1, p1), 0);
  EXPECT_FLOAT_EQ(part11_offset_y(1500 * p1, p1), 0);
  EXPECT_FLOAT_EQ(part11_rotation(0, p1), 95);
  EXPECT_FLOAT_EQ(part11_rotation(1000 * p1, p1), -5);
}

// The lift is e - 16000 but never below 0; the scroll is -2000 - 3 * e and runs from the start.
TEST(PartMath, Id3LiftAndScroll) {
  EXPECT_FLOAT_EQ(part3_lift(0), 0);
  EXPECT_FLOAT_EQ(part3_lift(16000), 0);
  EXPECT_FLOAT_EQ(part3_lift(16100), 100);
  EXPECT_FLOAT_EQ(part3_scroll(0), -2000);
  EXPECT_FLOAT_EQ(part3_scroll(1000), -5000);
}

TEST(PartMath, Id3SegmentsFromTheJitterTables) {
  // Segment i reads entries i and i + 1 for its near and far edges, so 500 segments need 501
  // entries and neighbours share an edge without a gap.
  float coarse[501], fine[501];
  for (int i = 0; i <= 500; i++) {
    coarse[i] = (i % 7) * 0.125f - 0.25f;
    fine[i] = (i % 5) * 0.0625f;
  }
  // Distinct values of opposite sign at the first two entries make a swapped edge or a swapped
  // table show up in the corners below.
  coarse[0] = 10, coarse[1] = -20, fine[0] = 3, fine[1] = -4;

  TrenchSegment g = part3_segment(0, part3_lift(0), part3_scroll(0), coarse, fine);
  EXPECT_FLOAT_EQ(g.y0, -1000);
  EXPECT_FLOAT_EQ(g.y1, -200);
  EXPECT_FLOAT_EQ(g.m, 0.5f);
  // Floor corners run near left, near right, far right, far left. Coarse jitter shifts x around
  // the edges -600 and 400, fine jitter shifts z around h - 300.
  expect_vec(g.floor.v[0], 10 - 600, -1000, -300 + 3);
  expect_vec(g.floor.v[1], 10 + 400, -1000, -300 + 3);
  expect_vec(g.floor.v[2], -20 + 400, -200, -300 - 4);
  expect_vec(g.floor.v[3], -20 - 600, -200, -300 - 4);
  // The walls reuse the floor's edge corners at the bottom and end at h + 100 on top, so they must
  // carry the same jitter as the floor or the trench would come apart.
  expect_vec(g.left_wall.v[0], 10 - 600, -1000, 100);
  expect_vec(g.left_wall.v[1], 10 - 600, -1000, -297);
  expect_vec(g.left_wall.v[2], -20 - 600, -200, -304);
  expect_vec(g.left_wall.v[3], -20 - 600, -200, 100);
  expect_vec(g.right_wall.v[0], 410, -1000, 100);
  expect_vec(g.right_wall.v[2], 380, -200, -304);
  // The outer ground edges ignore the jitter: -18500 and 18300 both lie 18400 from x = -100, the
  // middle of the unshifted floor. Only the inner edges follow the walls.
  expect_vec(g.left_ground.v[1], -18500, -1000, 100);
  expect_vec(g.left_ground.v[3], -620, -200, 100);
  expect_vec(g.right_ground.v[2], 18300, -200, 100);
  expect_vec(g.right_ground.v[0], 410, -1000, 100);

  // Alternating brightness, one segment every 800 units, lifted by h.
  TrenchSegment g1 = part3_segment(1, 100, part3_scroll(16100), coarse, fine);
  EXPECT_FLOAT_EQ(g1.m, 1);
  EXPECT_FLOAT_EQ(g1.y0, 800 + 1000 - 2000 - 3 * 16100);
  EXPECT_FLOAT_EQ(g1.left_wall.v[0].z, 200);
  EXPECT_FLOAT_EQ(g1.floor.v[2].z, 100 - 300 + fine[2]);
  EXPECT_FLOAT_EQ(part3_segment(2, 0, 0, coarse, fine).m, 0.5f);
  // The last segment reads the last table entries and ends at 401000 + s.
  TrenchSegment last = part3_segment(TRENCH_SEGMENTS - 1, 0, 0, coarse, fine);
  EXPECT_FLOAT_EQ(last.y1, 401000);
  EXPECT_FLOAT_EQ(last.floor.v[2].x, coarse[500] + 400);
}

TEST(PartMath, Id3FloorAtTheEyeWhileItPassesThrough) {
  float fine[501];
  for (int i = 0; i <= 500; i++) fine[i] = 0;
  // Unequal ends prove that the floor height is interpolated. Using 20 alone would move the range
  // to 160..320 and fail at h 151; using 40 alone would move it to 140..300 and fail at 149 and
  // 309.
  fine[10] = 20, fine[11] = 40;
  // s = 0: segment 10 spans y 9000..9800; the eye above its middle sees the
  // floor at h - 300 + 30, so within 80 of z = -40 for h from 150 to 310.
  const PartVec eye{-100, 9400, -40};
  struct Case {
    float h;
    bool through;
  } cases[] = {{0, false}, {100, false}, {149, false}, {151, true}, {230, true}, {309, true}, {311, false}, {600, false}};
  for (const Case& c : cases) EXPECT_EQ(part3_floor_at_eye(c.h, 0, eye, fine), c.through) << "h " << c.h;
  // An eye before the first or past the last segment has no floor under it.
  EXPECT_FALSE(part3_floor_at_eye(270, 0, {-100, 500, -40}, fine));
  // At h 270 the height alone would count as passing through, so only the y range can make these
  // two false. The segments cover 1000 to 401000 when s is 0.
  EXPECT_FALSE(part3_floor_at_eye(270, 0, {-100, 402000, -40}, fine));
}

TEST(PartMath, Id8FadeRadius) {
  EXPECT_FLOAT_EQ(part8_u(-5, 10), 0);
  EXPECT_FLOAT_EQ(part8_u(20000, 10), 1000);
  EXPECT_FLOAT_EQ(part8_radius(0), 100);
  EXPECT_FLOAT_EQ(part8_radius(799.9f), 100);
  EXPECT_FLOAT_EQ(part8_radius(800), 100);
  // From u = 800 the radius follows a quarter sine over 200 units, so u = 900 is at 45 degrees. It
  // starts from 100 without a jump and ends at 1200.
  EXPECT_NEAR(part8_radius(900), std::sin(PI / 4) * 1100 + 100, 1e-3);
  EXPECT_NEAR(part8_radius(900), 877.8, 0.05);
  EXPECT_FLOAT_EQ(part8_radius(1000), 1200);
}

TEST(PartMath, Id8VertexBrightnessByDistance) {
  const float R = part8_radius(900);
  PartVec eye = {10, 20, 30};
  // Exactly R away along an axis: 0 in both passes; the eye itself: full.
  EXPECT_FLOAT_EQ(part8_fade(part_distance(eye, {10 + R, 20, 30}), R), 0);
  EXPECT_FLOAT_EQ(part8_fade(part_distance(eye, eye), R), 1);
  // The fade is 1 - distance / R, so a quarter of R leaves 0.75.
  EXPECT_NEAR(part8_fade(part_distance(eye, {10, 20 + R / 4, 30}), R), 0.75, 1e-6);
  // Beyond R the value acts as 0.
  EXPECT_FLOAT_EQ(part8_fade(2 * R, R), 0);
}

// q is e / 16 capped at 90, and the burst is on once q reaches the cap: 1440 / 16 = 90, while 1439
// stays just below. Because of the cap it then stays on.
TEST(PartMath, Id9BurstStartsAt1440) {
  EXPECT_FLOAT_EQ(part9_q(800), 50);
  EXPECT_FALSE(part9_burst(1439));
  EXPECT_LT(part9_q(1439), 90);
  EXPECT_TRUE(part9_burst(1440));
  EXPECT_FLOAT_EQ(part9_q(50000), 90);
  EXPECT_TRUE(part9_burst(50000));
  EXPECT_FALSE(part9_burst(-10));
}

// A cell starts at 3 * (q + 1) + (r - 1), then adds e / 3000 rounded half to even, modulo 18. Cell
// (4, 3) starts at 17, so one step wraps it to 0.
TEST(PartMath, Id10PosterIndex) {
  struct Case {
    int q, r;
    float e;
    int index;
  } cases[] = {
      {-1, 1, 3000, 1}, {-1, 1, 4500, 2}, {-1, 1, 7500, 2}, // halves to even
      {-1, 1, 0, 0},    {-1, 1, 1499, 0}, {-1, 1, 1501, 1}, {4, 3, 0, 17}, {4, 3, 3000, 0},
      {-1, 1, 54000, 0}, // 18 steps: full circle
  };
  for (auto& c : cases) EXPECT_EQ(part10_poster(c.q, c.r, c.e), c.index) << c.q << "," << c.r << " e=" << c.e;
  // Every poster once per frame.
  for (float e : {0.0f, 4500.0f, 40000.0f}) {
    std::set<int> seen;
    for (int q = -1; q <= 4; q++)
      for (int r = 1; r <= 3; r++) seen.insert(part10_poster(q, r, e));
    // The 6 by 3 cells yield 18 different values; with 0 as the lowest and 17 as the highest, no
    // poster is missing or doubled.
    EXPECT_EQ(seen.size(), 18u) << e;
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 17);
  }
}

// Both indices step by 20 degrees: b is the angle from the +z pole and a goes round the z axis. So
// a = 9 is half a turn and flips the sign of x.
TEST(PartMath, Id10SpherePoints) {
  expect_vec(part10_sphere(0, 0), 0, -200, 400);
  expect_vec(part10_sphere(0, 9), 0, -200, -600);
  expect_vec(part10_sphere(0, 4), 500 * std::sin(8 * PI / 18), -200, 500 * std::cos(8 * PI / 18) - 100);
  expect_vec(part10_sphere(9, 4), -500 * std::sin(8 * PI / 18), -200, 500 * std::cos(8 * PI / 18) - 100);
  // Every point lies 500 from the centre (0, -200, -100).
  for (int a = -2; a <= 11; a++)
    for (int b = 2; b <= 7; b++) {
      PartVec p = part10_sphere(a, b);
      EXPECT_NEAR(part_distance(p, {0, -200, -100}), 500, 1e-2) << a << "," << b;
    }
}

TEST(PartMath, Id10CubeTable) {
  TCube cubes[5][5][5];
  part10_cube_table(cubes);
  std::set<float> starts;
  int moving = 0;
  for (auto& px : cubes)
    for (auto& py : px)
      for (auto& c : py) {
        float sum = std::fabs(c.dx) + std::fabs(c.dy) + std::fabs(c.dz);
        if (sum == 0) {
          EXPECT_EQ(c.start, 0);
          // Still cubes also carry start 0; leaving them out keeps the set to the start times of
          // moving cubes.
          continue;
        }
        moving++;
        EXPECT_EQ(sum, 1); // one axis, unit length
        starts.insert(c.start);
      }
  EXPECT_EQ(moving, 34);
  // The moving cubes start one at a time, 1200 apart, so the last of 34 starts at 33 * 1200 =
  // 39600. A shared start would shrink the set. This must hold before the first and last entries
  // are read.
  ASSERT_EQ(starts.size(), 34u);
  EXPECT_EQ(*starts.begin(), 0);
  EXPECT_EQ(*starts.rbegin(), 39600);
  // Coordinates run from -2 to 2, so 2 is added to each for the array index.
  auto at = [&](int x, int y, int z) { return cubes[x + 2][y + 2][z + 2]; };
  struct Case {
    int x, y, z;
    float dx, dy, dz, start;
  } cases[] = {
      {0, 2, 1, 0, 1, 0, 0},          {-2, 0, -1, -1, 0, 0, 1200},  {2, 2, -2, 1, 0, 0, 3600},
      {0, -2, -1, 0, -1, 0, 9600},    {2, -2, 0, 1, 0, 0, 19200},   {-2, 2, 0, -1, 0, 0, 20400},
      {-1, 2, -1, 0, 1, 0, 25200},    {1, -2, 1, 0, -1, 0, 38400},  {2, 2, -1, 1, 0, 0, 39600},
  };
  for (auto& c : cases) {
    TCube t = at(c.x, c.y, c.z);
    EXPECT_EQ(t.dx, c.dx);
    EXPECT_EQ(t.dy, c.dy);
    EXPECT_EQ(t.dz, c.dz);
    EXPECT_EQ(t.start, c.start) << c.x << "," << c.y << "," << c.z;
  }
}

TEST(PartMath, Id10CubesFlyGrowAndFade) {
  TCube cubes[5][5][5];
  part10_cube_table(cubes);
  // At e = 0 nothing has moved, not even the cube that starts at 0.
  for (int x = -2; x <= 2; x++)
    for (int y = -2; y <= 2; y++)
      for (int z = -2; z <= 2; z++) {
        PartCube p = part10_cube(cubes[x + 2][y + 2][z + 2], x, y, z, 0);
        expect_vec(p.corner, 20 * x, 20 * y - 200, 20 * z + 150, 0);
        EXPECT_EQ(p.size, 19);
        EXPECT_FLOAT_EQ(p.alpha, 0.9f);
      }
  // After 1500 units the cube has moved 1500 / 30 = 50 along its direction, grown by 3 and lost
  // 0.15 of its alpha.
  PartCube a = part10_cube(cubes[2][4][3], 0, 2, 1, 1500);
  expect_vec(a.corner, 0, 40 - 200 + 50, 20 + 150);
  EXPECT_NEAR(a.size, 22, 1e-4);
  EXPECT_NEAR(a.alpha, 0.75, 1e-6);
  // This cube starts at 1200, so only 300 units count and it has moved 10 along -x.
  PartCube b = part10_cube(cubes[0][2][1], -2, 0, -1, 1500);
  expect_vec(b.corner, -40 - 10, -200, -20 + 150);
  // A still cube stays put at any time.
  PartCube still = part10_cube(cubes[2][2][2], 0, 0, 0, 30000);
  expect_vec(still.corner, 0, -200, 150, 0);
  EXPECT_EQ(still.size, 19);
  // Directions that add up to 0 drift without growing or fading.
  PartCube drift = part10_cube({1, -1, 0, 0}, 0, 0, 0, 3000);
  expect_vec(drift.corner, 100, -300, 150);
  EXPECT_EQ(drift.size, 19);
  EXPECT_FLOAT_EQ(drift.alpha, 0.9f);
}

// The eye is the centre (-69, 36) plus radius times (sin, cos) of the angle at height 200, so
// angle 0 looks from +y. The light shares the eye's x and y at height 100.
TEST(PartMath, OrbitCamera) {
  // Ids 14 and 15: radius 500, angle (param2 + 0.09 e / param1 + 121) degrees.
  PartOrbit o = part14_orbit(0, 10, -121);
  EXPECT_FLOAT_EQ(o.radius, 500);
  EXPECT_NEAR(o.angle, 0, 1e-7);
  expect_vec(o.eye, -69, 536, 200);
  expect_vec(o.target, -69, 36, 40);
  expect_vec(o.light, -69, 536, 100);
  o = part14_orbit(10000, 10, -31); // -31 + 90 + 121 = 180 degrees
  EXPECT_NEAR(o.angle, PI, 1e-6);
  expect_vec(o.eye, -69, -464, 200);
  // Id 13: radius from 200 to 400 over the part, angle from the absolute sync time.
  o = part13_orbit(0, 30, 10000 * PI / 2);
  EXPECT_FLOAT_EQ(o.radius, 200);
  expect_vec(o.eye, 131, 36, 200);
  expect_vec(o.light, 131, 36, 100);
  EXPECT_FLOAT_EQ(part13_orbit(30000, 30, 0).radius, 400);
}

TEST(PartMath, SmallSelections) {
  EXPECT_FLOAT_EQ(part14_endpart_time(4000, 10, 250, 0), 250);
  EXPECT_FLOAT_EQ(part14_endpart_time(4000, 10, 250, 1), 270);
  for (int k = 1; k <= 6; k++) EXPECT_EQ(part12_line(static_cast<float>(k)), k - 1);
  EXPECT_EQ(part12_line(0), -1);
  EXPECT_EQ(part12_line(7), -1);
  // Only the exact whole values 1 to 6 select a line; a fraction is not rounded to a neighbour but
  // gives -1.
  EXPECT_EQ(part12_line(2.5f), -1);
}
