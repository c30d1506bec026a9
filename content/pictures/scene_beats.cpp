#include "scene_beats.h"

#include "music/arrangement.h"
#include "timeline_gen.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

double scene_time(const TlEntry& e, double sync, bool with_param2) {
  return (sync - e.origin) / e.param[0] + (with_param2 ? e.param[1] : 0);
}

// [start, end) of entry i in sync time: until the next entry starts.
double entry_end(const std::vector<TlEntry>& v, size_t i) {
  return i + 1 < v.size() ? v[i + 1].start() : v[i].start() + 4 * MUS_SYNC_PER_BAR;
}

} // namespace

std::vector<SceneBeat> scene_beats(int part, bool with_param2) {
  const std::vector<TlEntry> v = tl_entries();
  std::vector<SceneBeat> out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].part != part || v[i].param[0] <= 0) continue;
    const int first = v[i].start() / MUS_SYNC_PER_BEAT;
    const int last = static_cast<int>(std::ceil(entry_end(v, i) / MUS_SYNC_PER_BEAT));
    for (int b = first; b < last; ++b) {
      SceneBeat s;
      s.t = scene_time(v[i], b * double(MUS_SYNC_PER_BEAT), with_param2);
      s.t_next = scene_time(v[i], (b + 1) * double(MUS_SYNC_PER_BEAT), with_param2);
      s.bar = b / MUS_BEATS_PER_BAR;
      s.beat = b % MUS_BEATS_PER_BAR;
      out.push_back(s);
    }
  }
  return out;
}

double scene_time_of_bar(int part, double bar, bool with_param2) {
  const std::vector<TlEntry> v = tl_entries();
  const double sync = bar * MUS_SYNC_PER_BAR;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].part == part && sync >= v[i].start() && sync <= entry_end(v, i))
      return scene_time(v[i], sync, with_param2);
  return -1;
}

std::vector<VTL_KEYVECTOR> beat_track(const std::vector<SceneBeat>& beats,
                                      const std::function<const std::vector<PulseStep>*(const SceneBeat&)>& pick,
                                      VTL_KEYVECTOR rest) {
  std::vector<VTL_KEYVECTOR> k;
  auto put = [&](int t, float x, float y, float z) {
    if (!k.empty() && t < k.back().time) t = k.back().time;
    k.push_back(VTL_KEYVECTOR{t, x, y, z});
  };
  for (const SceneBeat& b : beats) {
    const std::vector<PulseStep>* shape = pick(b);
    if (!shape || shape->empty()) continue;
    const double len = b.t_next - b.t;
    const int t0 = static_cast<int>(std::lround(b.t));
    put(t0, rest.x, rest.y, rest.z);
    int last = t0;
    for (const PulseStep& s : *shape) {
      last = std::max(last, static_cast<int>(std::lround(b.t + s.at * len)));
      put(last, s.x, s.y, s.z);
    }
    put(last, rest.x, rest.y, rest.z);
  }
  if (k.empty()) k.push_back(rest);
  return k;
}

Vec3 night_orbit_eye(double sync, int origin, double param1) {
  const double e = sync - origin, r = 200 * (e / param1 / 1000) + 200, a = sync / 10000;
  return {static_cast<float>(r * std::sin(a) - 69), static_cast<float>(r * std::cos(a) + 36), 200};
}

namespace {

// Where the eye is at every second unit of sync time while a routine draws
// the night hall: ids 13 (credits), 15 and 14 (panels, closing logo; radius
// 500, angle (param2 + 0.09 * e / param1 + 121) degrees).
const std::vector<std::pair<double, Vec3>>& night_eyes() {
  static const std::vector<std::pair<double, Vec3>> eyes = [] {
    std::vector<std::pair<double, Vec3>> out;
    const std::vector<TlEntry> v = tl_entries();
    for (size_t i = 0; i < v.size(); ++i) {
      const TlEntry& e = v[i];
      if (e.part < 13 || e.part > 15 || e.param[0] <= 0) continue;
      const double end = i + 1 < v.size() ? v[i + 1].start() : mus_section_end_sync(mus_sections.back());
      for (double sync = e.start(); sync < end; sync += 2) {
        if (e.part == 13) {
          out.push_back({sync, night_orbit_eye(sync, e.origin, e.param[0])});
        } else {
          const double a = (e.param[1] + 0.09 * (sync - e.origin) / e.param[0] + 121) * 3.14159265358979 / 180;
          out.push_back({sync, {static_cast<float>(500 * std::sin(a) - 69), static_cast<float>(500 * std::cos(a) + 36), 200}});
        }
      }
    }
    return out;
  }();
  return eyes;
}

} // namespace

OrbitWindow night_window(double from, double to, int origin, double param1, double distance) {
  const Vec3 a = night_orbit_eye(from, origin, param1), b = night_orbit_eye(to, origin, param1);
  const Vec3 mid = (a + b) * 0.5f, chord = b - a;
  // On the line through the chord's middle across the orbit, at the
  // distance that puts both ends of the chord exactly `distance` away: the
  // arc between passes closer. Inside the orbit first; outside where the
  // camera comes back near the inner point at another time (the orbit's
  // radius jumps between entries).
  Vec3 in = normalize(Vec3{-chord.y, chord.x, 0});
  if (dot(in, Vec3{-69 - mid.x, 36 - mid.y, 0}) < 0) in = -in;
  const double half = length(chord) / 2;
  const float h = static_cast<float>(std::sqrt(std::max(0.0, distance * distance - half * half)));
  const double margin = 0.3; // well above the engine's float rounding
  for (float side : {1.0f, -1.0f}) {
    const Vec3 pivot = mid + in * (h * side);
    bool clear = true;
    for (const auto& [sync, eye] : night_eyes()) {
      // Next to the window the eye is leaving (or nearing) the pivot anyway.
      if (sync >= from - 150 && sync <= to + 150) continue;
      if (length(eye - pivot) <= distance + margin) {
        clear = false;
        break;
      }
    }
    if (clear) return {from, to, pivot};
  }
  throw std::runtime_error("night hall: no pivot shows an object only from " + std::to_string(from) + " to " +
                           std::to_string(to));
}
