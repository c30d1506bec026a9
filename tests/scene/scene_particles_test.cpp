// The particle simulation without GL: spawn, slot search, full pool, random
// velocities, advance; and the pool's set-up failures.
#include "scene_test_util.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

class Particles : public ::testing::Test {
protected:
  VTL_SCENE s;
  void SetUp() override {
    build_small_scene(s);
    vtl_offset = {};
  }
  void TearDown() override {
    vtl_freescene(s);
    vtl_offset = {};
  }
  VTL_PARTICLEDATA& emitter(int i, int32_t newparticle, float power, float deltapower) {
    VTL_PARTICLEDATA& p = s.objects[i].particledata;
    p.particleenabled = 1;
    p.newparticle = newparticle;
    p.power = power;
    p.deltapower = deltapower;
    return p;
  }
  void step(float t = 0) {
    vtl_spawnparticles(s, t);
    vtl_advanceparticles(s);
  }
};

TEST_F(Particles, TwoPerCallWithPowerTenHoldsTwoKUpTo18) {
  emitter(0, 2, 10, 1);
  vtl_initparticles(s, 5000);
  for (int k = 1; k <= 25; k++) {
    step();
    EXPECT_EQ(vtl_liveparticles(s), std::min(2 * k, 18)) << "after call " << k;
  }
}

TEST_F(Particles, DeltaPowerThreeFreesOnTheFourthCall) {
  emitter(0, 1, 10, 3);
  vtl_initparticles(s, 16);
  vtl_spawnparticles(s, 0);
  s.objects[0].particledata.particleenabled = 0;
  const float lives[] = {7, 4, 1};
  for (float life : lives) {
    vtl_advanceparticles(s);
    ASSERT_EQ(s.particles[0].free, 0);
    EXPECT_EQ(s.particles[0].life, life);
  }
  vtl_advanceparticles(s);
  EXPECT_EQ(s.particles[0].life, -2.0f);
  EXPECT_EQ(s.particles[0].free, 1);
}

TEST_F(Particles, LowestFreeSlotAndFullPoolReplacesTheLastSlot) {
  VTL_PARTICLEDATA& a = emitter(0, 3, 10, 1);
  a.color = {1, 0, 0};
  a.deltavectorspread = {0.5f, 0.5f, 0.5f};
  VTL_PARTICLEDATA& b = emitter(1, 3, 10, 1);
  b.color = {0, 0, 1};
  b.deltavectorspread = {0.5f, 0.5f, 0.5f};
  s.objects[1].pivot = {7, 8, 9};
  vtl_initparticles(s, 4);

  // The draws the six spawns will take, in order x, y, z per particle.
  sys_random_reset();
  int32_t draws[18];
  for (int32_t& d : draws) d = sys_random(5000);
  sys_random_reset();
  vtl_spawnparticles(s, 0);

  // Emitter 0 fills slots 0-2; emitter 1's first takes slot 3 and its other
  // two replace slot 3 one after the other.
  for (int j = 0; j < 3; j++) EXPECT_EQ(s.particles[j].emitter, 0);
  EXPECT_EQ(s.particles[3].emitter, 1);
  EXPECT_EQ(s.particles[3].color.blue, 1.0f);
  EXPECT_EQ(s.particles[3].position.x, 7.0f);
  EXPECT_EQ(s.particles[0].velocity.x, static_cast<float>((draws[0] - 2500) / 10000.0L));
  EXPECT_EQ(s.particles[3].velocity.x, static_cast<float>((draws[15] - 2500) / 10000.0L));
  EXPECT_EQ(s.particles[3].velocity.z, static_cast<float>((draws[17] - 2500) / 10000.0L));

  // A freed slot in the middle is the next one taken.
  s.particles[1].free = 1;
  s.objects[1].particledata.particleenabled = 0;
  a.newparticle = 1;
  vtl_spawnparticles(s, 0);
  EXPECT_EQ(s.particles[1].free, 0);
  EXPECT_EQ(s.particles[1].life, 10.0f);
}

int32_t g_asked = -1;
int32_t g_answer = 0;
int32_t fixed_draw(int32_t n) {
  g_asked = n;
  return g_answer;
}

TEST(ParticleVelocity, SpreadRangeAndEmptyRange) {
  struct Case {
    float spread;
    int32_t draw;
    int32_t asked; // the range asked for; 0 for an empty range
    float want;    // added to the base 1.5
  } cases[] = {
      {0.5f, 0, 5000, -0.25f},   {0.5f, 4999, 5000, 0.2499f}, {0.0f, 0, 0, 0.0f},
      {0.00004f, 0, 0, 0.0f},    {-0.5f, 0, 0, 0.0f},         {2.0f, 10000, 20000, 0.0f},
  };
  for (const Case& c : cases) {
    g_asked = -1;
    g_answer = c.draw;
    float v = vtl_particlevelocity(1.5f, c.spread, fixed_draw);
    EXPECT_EQ(g_asked, c.asked) << c.spread; // an empty range still takes its draw
    EXPECT_FLOAT_EQ(v, 1.5f + c.want) << c.spread << " draw " << c.draw;
  }
  g_answer = 0;
  EXPECT_EQ(vtl_particlevelocity(0, 0.5f, fixed_draw), -0.25f);
  g_answer = 4999;
  EXPECT_EQ(vtl_particlevelocity(0, 0.5f, fixed_draw), 0.2499f);
}

TEST_F(Particles, EmitterPositionIsTrackPlusPivotPlusWorldOffset) {
  emitter(0, 1, 10, 1);
  std::vector<VTL_KEYVECTOR> keys = {{0, 0, 0, 0}, {10, 10, 20, 30}};
  vtl_setpositions(s, 0, keys);
  s.objects[0].pivot = {1, 1, 1};
  s.objects[0].offset = {100, 100, 100};   // not applied to emitters
  s.objects[0].rotation = {90, 90, 90};    // neither is this
  vtl_offset = {0, 1000, 0};
  vtl_initparticles(s, 8);
  vtl_spawnparticles(s, 5);
  const VTL_VECTOR& p = s.particles[0].position;
  EXPECT_EQ(p.x, 6.0f);
  EXPECT_EQ(p.y, 1011.0f);
  EXPECT_EQ(p.z, 16.0f);
  // Moving the offset moves where new particles appear, not the live ones.
  vtl_offset = {};
  vtl_spawnparticles(s, 5);
  EXPECT_EQ(s.particles[0].position.y, 1011.0f);
  EXPECT_EQ(s.particles[1].position.y, 11.0f);
}

TEST_F(Particles, NoPoolNoParticles) {
  emitter(0, 5, 10, 1);
  vtl_spawnparticles(s, 0);
  vtl_advanceparticles(s);
  EXPECT_EQ(vtl_liveparticles(s), 0);
  EXPECT_EQ(s.particles, nullptr);
}

TEST(ParticleAxes, OnlyACameraAlongYIsDegenerate) {
  vtl_target = {0, 0, 0};
  VTL_VECTOR r, u;
  vtl_eye = {0, 10, 0};
  EXPECT_FALSE(vtl_billboardaxes(r, u));
  vtl_eye = {0, 0, 10}; // straight down the z axis: a normal top view
  ASSERT_TRUE(vtl_billboardaxes(r, u));
  EXPECT_FLOAT_EQ(r.x, -1);
  EXPECT_FLOAT_EQ(u.y, 1);
  vtl_eye = {3, 4, 0};
  ASSERT_TRUE(vtl_billboardaxes(r, u));
  EXPECT_FLOAT_EQ(r.x * 3 + r.y * 4 + r.z * 0, 0); // perpendicular to the view
  EXPECT_FLOAT_EQ(u.x * 3 + u.y * 4 + u.z * 0, 0);
  EXPECT_FLOAT_EQ(u.x * u.x + u.y * u.y + u.z * u.z, 1);
}

TEST(ParticlePool, FreeSlotsAndLabel) {
  VTL_SCENE s;
  vtl_newscene(s, "pool");
  vtl_initparticles(s, 5000);
  EXPECT_EQ(s.particlecount, 5000);
  EXPECT_EQ(vtl_liveparticles(s), 0);
  bool labelled = false;
  for (const SYS_MemBlockInfo& b : SYS_MemList())
    labelled |= b.label == "pool particle info " && b.size == 5000 * sizeof(VTL_PARTICLE);
  EXPECT_TRUE(labelled);
  vtl_freescene(s);
}

TEST(ParticlePool, FailureStopsWithRunTimeErrorOne) {
  VTL_SCENE s;
  vtl_newscene(s, "big");
  EXPECT_EXIT(vtl_initparticles(s, VTL_MAX_ELEMENTS + 1), ::testing::ExitedWithCode(1), "particle pool");
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's shadow memory cannot live under an address-space limit
  // A memory service that has nothing left: the same stop.
  EXPECT_EXIT(
      {
        // Room for small blocks, none for the 24 MB pool.
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
          std::fclose(f);
        }
        rlimit lim{};
        getrlimit(RLIMIT_AS, &lim);
        lim.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8u << 20);
        setrlimit(RLIMIT_AS, &lim);
        vtl_initparticles(s, VTL_MAX_ELEMENTS);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "no memory for the particle pool of 500001 records for scene big");
#endif
}

} // namespace
