/*
 * Builds the small in-memory scene that tests start from, sizing the material and object arrays
 * before filling them, with two-key eye and target tracks that end at time 100.
 */
#include "scene_test_util.h"

void build_small_scene(VTL_SCENE& s) {
  vtl_newscene(s, "small");
  s.camerafov = 1.0f;
  s.cameranear = 1.0f;
  s.camerafar = 100.0f;
  s.drawdistance = 50.0f;
  VTL_MATERIAL* m = vtl_newmaterials(s, 2);
  vtl_setstr(m[0].name, "red");
  m[0].ambient = {1, 0, 0};
  vtl_setstr(m[1].name, "green");
  m[1].ambient = {0, 1, 0};
  VTL_OBJECT* o = vtl_newobjects(s, 2);
  for (int i = 0; i < 2; i++) {
    vtl_setstr(o[i].name, i ? "second" : "first");
    o[i].material = i;
    // The last corner is at z = 1 in the first triangle and z = 2 in the second, which tells the
    // two meshes apart.
    std::vector<VTL_VECTOR> v = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1 + float(i)}};
    std::vector<VTL_FACE> f = {{0, 1, 2}};
    vtl_setmesh(s, i, v, f);
  }
  std::vector<VTL_KEYVECTOR> cp = {{0, 0, -10, 0}, {100, 0, -20, 0}};
  std::vector<VTL_KEYVECTOR> ct = {{0, 0, 0, 0}, {100, 1, 0, 0}};
  vtl_setcamera(s, cp, ct);
  vtl_setstr(s.lights[0].name, "sun");
  s.lights[0].enabled = 1;
  s.lights[0].pos = {5, 6, 7};
  s.lights[0].diffuse = {1, 1, 1};
}
