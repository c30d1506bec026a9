// Key tracks: segment selection, straight-line tracks for objects and
// lights, and the cubic camera track through its keys. Intermediate values
// are computed in extended precision and rounded to Single where the engine
// stores them.
#include "scene/scene.h"

VTL_VECTOR vtl_eye{}, vtl_target{};

// Key times are compared with t exactly (as doubles): a LongInt time above
// 2^24 would not survive a conversion to Single.
VTL_SEGMENT vtl_tracksegment(const VTL_KEYVECTOR* keys, int32_t n, float t) {
  if (t <= static_cast<double>(keys[0].time)) return {0, false};
  if (t >= static_cast<double>(keys[n - 1].time)) return {n - 1, false};
  // The last segment that holds t; a zero-length segment never does.
  int32_t seg = -1;
  for (int32_t i = 0; i + 1 < n; i++)
    if (keys[i].time <= static_cast<double>(t) && static_cast<double>(t) < keys[i + 1].time) seg = i;
  if (seg >= 0) return {seg, true};
  // Times that do not ascend: hold the last key at or before t.
  int32_t hold = 0;
  for (int32_t i = 0; i < n; i++)
    if (keys[i].time <= static_cast<double>(t)) hold = i;
  return {hold, false};
}

namespace {
VTL_VECTOR key_value(const VTL_KEYVECTOR& k) { return {k.x, k.y, k.z}; }
} // namespace

VTL_VECTOR vtl_lineartrack(const VTL_KEYVECTOR* keys, int32_t n, float t) {
  VTL_SEGMENT s = vtl_tracksegment(keys, n, t);
  if (!s.interpolate) return key_value(keys[s.key]);
  const VTL_KEYVECTOR& p = keys[s.key];
  const VTL_KEYVECTOR& q = keys[s.key + 1];
  long double d = static_cast<float>(int64_t(q.time) - p.time);
  long double u = static_cast<long double>(t) - p.time;
  return {static_cast<float>(p.x + u * (static_cast<long double>(q.x) - p.x) / d),
          static_cast<float>(p.y + u * (static_cast<long double>(q.y) - p.y) / d),
          static_cast<float>(p.z + u * (static_cast<long double>(q.z) - p.z) / d)};
}

VTL_VECTOR vtl_cameratrack(const VTL_KEYVECTOR* keys, const VTL_VECTOR* ease, int32_t n, float t) {
  VTL_SEGMENT seg = vtl_tracksegment(keys, n, t);
  if (!seg.interpolate) return key_value(keys[seg.key]);
  int32_t i = seg.key;
  const VTL_KEYVECTOR& p = keys[i];
  const VTL_KEYVECTOR& q = keys[i + 1];
  VTL_VECTOR e0 = ease ? ease[i] : VTL_VECTOR{}, e1 = ease ? ease[i + 1] : VTL_VECTOR{};
  float s = static_cast<float>((static_cast<long double>(t) - p.time) / static_cast<long double>(int64_t(q.time) - p.time));
  long double ls = s, r = 1.0L - ls;
  float b0 = static_cast<float>(r * r * r);
  float b1 = static_cast<float>(3.0L * ls * r * r);
  float b2 = static_cast<float>(3.0L * ls * ls * r);
  float b3 = static_cast<float>(ls * ls * ls);
  auto mix = [&](float p0, float pe, float qe, float q0) {
    return static_cast<float>(static_cast<long double>(b0) * p0 +
                              static_cast<long double>(b1) * (static_cast<long double>(p0) + pe) +
                              static_cast<long double>(b2) * (static_cast<long double>(q0) - qe) +
                              static_cast<long double>(b3) * q0);
  };
  return {mix(p.x, e0.x, e1.x, q.x), mix(p.y, e0.y, e1.y, q.y), mix(p.z, e0.z, e1.z, q.z)};
}

void vtl_evalcamera(const VTL_SCENE& scene, float t) {
  if (scene.camerapositioncount <= 0 || scene.cameratargetcount <= 0 || !scene.camerapositions ||
      !scene.cameratargets)
    return;
  vtl_eye = vtl_cameratrack(scene.camerapositions, scene.camerapositionease, scene.camerapositioncount, t);
  vtl_target = vtl_cameratrack(scene.cameratargets, scene.cameratargetease, scene.cameratargetcount, t);
}

VTL_VECTOR vtl_evalobjectpos(const VTL_SCENE& scene, int32_t object, float t) {
  if (!scene.objects || object < 0 || object >= scene.objectcount) return {};
  const VTL_OBJECT& o = scene.objects[object];
  if (o.positioncount <= 0 || !o.positions) return {};
  return vtl_lineartrack(o.positions, o.positioncount, t);
}

VTL_VECTOR vtl_evallightpos(const VTL_SCENE& scene, int32_t light, float t) {
  if (light < 0 || light >= VTL_LIGHTS) return {};
  const VTL_LIGHT& l = scene.lights[light];
  if (l.positioncount <= 0 || !l.positions) return l.pos;
  return vtl_lineartrack(l.positions, l.positioncount, t);
}
