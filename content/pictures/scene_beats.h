// Where the beats of the music fall in a scene's own time. The routines draw
// their scenes at (sync - origin) / param1 (plus param2 for the day hall), so
// key tracks that answer the kick are placed from the timeline entries and
// move with them when the timeline changes.
#pragma once

#include "geom.h"
#include "scene/scene.h"

#include <functional>
#include <vector>

struct SceneBeat {
  double t = 0;      // scene time of the beat
  double t_next = 0; // scene time of the beat after it, under the same entry
  int bar = 0;       // bar of the music
  int beat = 0;      // 0..3 within the bar
};

// Every beat under the timeline entries of a part id, in the scene time of
// the scene those entries draw at (sync - origin) / param1 (+ param2 when
// with_param2).
std::vector<SceneBeat> scene_beats(int part, bool with_param2 = false);

// Scene time of a bar line under the entries of a part id (-1 when no entry
// of the part plays it).
double scene_time_of_bar(int part, double bar, bool with_param2 = false);

// One step of a beat pulse: `at` beats after the beat (0..1), the value.
struct PulseStep {
  double at;
  float x, y, z;
};
// A position track that runs through `shape` from every beat `pick` accepts
// (integer key times, rounded), and holds `rest` between the pulses. Each
// pulse starts with a jump from rest (two keys at the same time), so the
// attack falls on the beat however short the scene's beat is.
std::vector<VTL_KEYVECTOR> beat_track(const std::vector<SceneBeat>& beats,
                                      const std::function<const std::vector<PulseStep>*(const SceneBeat&)>& pick,
                                      VTL_KEYVECTOR rest);

// The night hall is drawn at scene time 0 with the camera the routine puts
// on its orbit, so nothing in it can be keyed to time. What the scene can
// key is visibility by camera distance: an object with distance mode 1 is
// drawn only while the eye is within the scene's draw distance of its
// pivot, and the orbit is a known function of the sync time. A pivot just
// inside the orbit shows its object while the camera passes it: one short
// window per object.
struct OrbitWindow {
  double from = 0, to = 0; // sync time
  Vec3 pivot;
};
// The eye of the night orbit at sync time `sync` under timeline entry
// (origin, param1) of id 13: radius 200 + 200 * e / param1 / 1000, angle
// sync / 10000 radians, round (-69, 36) at height 200.
Vec3 night_orbit_eye(double sync, int origin, double param1);
// The pivot that shows an object from `from` to `to` (sync time, inside one
// id 13 entry) to a camera within `distance`.
OrbitWindow night_window(double from, double to, int origin, double param1, double distance);
