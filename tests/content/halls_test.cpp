// The spin's cubes, the sparks and the night hall answer the kick: checked
// on the generated scenes with the engine's own tracks and the routines'
// own arithmetic (camera orbit, bobbing), beat by beat.
#include "scene_beats.h"
#include "scenebuild.h"
#include "timeline_gen.h"

#include "music/arrangement.h"
#include "parts/part_math.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace {

struct Built {
  VTL_SCENE s{};
  explicit Built(const SceneDef& def) {
    std::string error;
    ok = sb_build(def, s, error);
    EXPECT_TRUE(ok) << error;
  }
  ~Built() {
    if (ok) vtl_freescene(s);
  }
  bool ok = false;
  const VTL_OBJECT& obj(int i) const { return s.objects[i]; }
};

double dist(const VTL_VECTOR& a, const VTL_VECTOR& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The number at the end of an object's name.
int trailing_number(const std::string& name) {
  size_t i = name.find_last_not_of("0123456789");
  return i + 1 < name.size() ? std::stoi(name.substr(i + 1)) : -1;
}

} // namespace

// Every object the night hall shows by camera distance stands for one beat:
// it shows from that beat (the attack on the beat; the off-beat lamps from
// half a beat later) and is gone before the next beat's attack, never at
// any other time the hall is drawn, the closing orbit of ids 14 and 15
// included. Every beat of the credits has its flash, and the flash dies
// away over the beat: something still shows a third of a beat in, less
// than at the attack.
TEST(NightHall, BeatFlashesShowJustAfterTheirBeatAndNeverElse) {
  Built n(scene_areenanight());
  ASSERT_TRUE(n.ok);
  std::map<int, std::pair<double, double>> shown; // object -> first, last sync time seen
  int windowed = 0;
  for (int i = 0; i < n.s.objectcount; ++i) windowed += n.obj(i).distancemode == 1;
  ASSERT_GT(windowed, 0);
  const std::vector<TlEntry> v = tl_entries();
  std::set<int> night_beats;
  for (size_t k = 0; k < v.size(); ++k) {
    const TlEntry& e = v[k];
    if (e.part < 13 || e.part > 15) continue;
    const int end = k + 1 < v.size() ? v[k + 1].start() : mus_section_end_sync(mus_sections.back());
    const float p1 = static_cast<float>(e.param[0]), p2 = static_cast<float>(e.param[1]);
    for (int sync = e.start(); sync < end; ++sync) {
      const float el = part_elapsed(static_cast<float>(sync), e.origin);
      const PartOrbit o = e.part == 13 ? part13_orbit(el, p1, static_cast<float>(sync)) : part14_orbit(el, p1, p2);
      const VTL_VECTOR eye{o.eye.x, o.eye.y, o.eye.z};
      if (e.part == 13 && sync % MUS_SYNC_PER_BEAT == 0) night_beats.insert(sync / MUS_SYNC_PER_BEAT);
      for (int i = 0; i < n.s.objectcount; ++i) {
        const VTL_OBJECT& ob = n.obj(i);
        if (ob.distancemode != 1 || dist(eye, ob.pivot) > n.s.drawdistance) continue;
        auto [it, fresh] = shown.try_emplace(i, sync, sync);
        it->second.second = sync;
      }
    }
  }
  std::set<int> answered;
  std::map<int, std::pair<int, int>> on_beat; // beat -> objects showing at its attack, a third of a beat on
  for (const auto& [i, span] : shown) {
    const std::string name = vtl_str(n.obj(i).name);
    const int beat = trailing_number(name);
    ASSERT_GE(beat, 0) << name;
    const bool off_beat = name.rfind("off-beat", 0) == 0;
    const double at = beat * 1000.0 + (off_beat ? 500 : 0);
    EXPECT_GE(span.first, at - 10) << name << " shows before its beat";
    EXPECT_LE(span.first, at + 2) << name << " misses its beat";
    EXPECT_LE(span.second, at + (off_beat ? 480 : 900)) << name << " lingers into the next beat";
    if (at == beat * 1000.0) {
      answered.insert(beat);
      on_beat[beat].first += span.first <= at + 2;
      on_beat[beat].second += span.first <= at + 330 && span.second >= at + 330;
    }
  }
  for (int b : night_beats) {
    EXPECT_TRUE(answered.count(b)) << "beat " << b << " has no flash";
    EXPECT_GT(on_beat[b].second, 0) << "beat " << b << " cuts off at once";
    EXPECT_LT(on_beat[b].second, on_beat[b].first) << "beat " << b << " does not fade";
  }
}

// Object 1 of the sparks (the steady emitter the routine draws at the
// scene's time) throws its burst from the wheel on every kick and waits out
// of every camera's reach between them and in the two bars without a kick.
TEST(Sparks, TheBurstFiresOnEveryKickAndHidesBetween) {
  Built p(scene_part5());
  ASSERT_TRUE(p.ok);
  ASSERT_GE(p.s.objectcount, 2);
  int fired = 0;
  for (const SceneBeat& b : scene_beats(16)) {
    const double len = b.t_next - b.t;
    auto eye_to_emitter = [&](double at) {
      const float t = static_cast<float>(b.t + at * len);
      vtl_evalcamera(p.s, t);
      return dist(vtl_eye, vtl_evalobjectpos(p.s, 1, t));
    };
    const bool kick = b.bar >= 102 && b.bar < 120;
    if (kick) {
      EXPECT_LT(eye_to_emitter(0.08), 700) << "bar " << b.bar << " beat " << b.beat;
      ++fired;
    } else {
      EXPECT_GT(eye_to_emitter(0.08), p.s.camerafar) << "bar " << b.bar << " beat " << b.beat;
    }
    EXPECT_GT(eye_to_emitter(0.6), p.s.camerafar) << "bar " << b.bar << " beat " << b.beat;
  }
  EXPECT_EQ(fired, 18 * 4);
}

// The spin's cubes float: bobbed by the routine and hopping on the kicks,
// no cube sinks into the plate (object 24), and on every bar line with a
// kick every cube is rising.
TEST(Cubes, FloatOverThePlateAndRiseOnTheBarLines) {
  Built k(scene_kockak());
  ASSERT_TRUE(k.ok);
  ASSERT_GE(k.s.objectcount, 26);
  const VTL_OBJECT& plate = k.obj(24);
  float plate_top = -1e9f;
  for (int v = 0; v < plate.vertexcount; ++v) plate_top = std::max(plate_top, plate.vertices[v].z);
  double param1 = 0;
  for (const TlEntry& e : tl_entries())
    if (e.part == 6) param1 = e.param[0];
  ASSERT_GT(param1, 0);
  for (int i = 1; i < k.s.objectcount; ++i) {
    const VTL_OBJECT& c = k.obj(i);
    if (i == 24 || c.vertexcount == 0) continue;
    float bottom = 1e9f;
    for (int v = 0; v < c.vertexcount; ++v) bottom = std::min(bottom, c.vertices[v].z);
    for (float t = 0; t <= 1000; t += 0.5f) {
      const float lift = c.positioncount ? vtl_evalobjectpos(k.s, i, t).z : 0;
      const float z = bottom + lift + part6_bob(static_cast<float>(t * param1), i);
      ASSERT_GT(z, plate_top) << vtl_str(c.name) << " at " << t;
    }
    for (const SceneBeat& b : scene_beats(6)) {
      if (b.beat != 0 || b.bar >= 22) continue;
      const double len = b.t_next - b.t;
      const float before = vtl_evalobjectpos(k.s, i, static_cast<float>(b.t)).z;
      const float after = vtl_evalobjectpos(k.s, i, static_cast<float>(b.t + 0.15 * len)).z;
      EXPECT_GT(after, before + 10) << vtl_str(c.name) << " on bar " << b.bar;
    }
  }
}
