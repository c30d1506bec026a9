// Particle systems: one pool per scene shared by all its emitters, stepped
// once per call (per frame), drawn as camera-facing quads added to the
// picture.
#include "scene/scene.h"

#include "platform/platform.h"

#include <cmath>

void vtl_initparticles(VTL_SCENE& scene, int32_t count) {
  std::string label = vtl_str(scene.name) + " particle info ";
  if (count < 0 || count > VTL_MAX_ELEMENTS)
    sys_runtime_error(1, "particle pool of " + std::to_string(count) + " records for scene " + vtl_str(scene.name) +
                             " is outside 0.." + std::to_string(VTL_MAX_ELEMENTS));
  void* block = SYS_MemGet(sizeof(VTL_PARTICLE) * static_cast<size_t>(count), label.c_str());
  if (!block)
    sys_runtime_error(1, "no memory for the particle pool of " + std::to_string(count) + " records for scene " +
                             vtl_str(scene.name));
  scene.particles = static_cast<VTL_PARTICLE*>(block);
  scene.particlecount = count;
  for (int32_t i = 0; i < count; i++) scene.particles[i].free = 1;
}

float vtl_particlevelocity(float base, float spread, int32_t (*random)(int32_t)) {
  // Rounded to nearest, halves to even (the default rounding mode).
  double n = std::nearbyint(static_cast<double>(spread) * 10000.0);
  double m = std::nearbyint(static_cast<double>(spread) * 5000.0);
  if (!(n >= 1.0)) {
    // An empty range: the draw is still taken so the program-wide sequence
    // stays in step, and the velocity is the base alone.
    random(0);
    return base;
  }
  int32_t r = random(static_cast<int32_t>(std::fmin(n, 2147483647.0)));
  return static_cast<float>((static_cast<long double>(r) - m) / 10000.0L + base);
}

bool vtl_billboardaxes(VTL_VECTOR& right, VTL_VECTOR& up) {
  long double dx = static_cast<long double>(vtl_eye.x) - vtl_target.x;
  long double dy = static_cast<long double>(vtl_eye.y) - vtl_target.y;
  long double dz = static_cast<long double>(vtl_eye.z) - vtl_target.z;
  long double h = std::sqrt(dx * dx + dz * dz);
  long double vx = -dx * dy, vy = dx * dx + dz * dz, vz = -dz * dy;
  long double vl = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (h == 0 || vl == 0) return false;
  right = {static_cast<float>(-dz / h), 0.0f, static_cast<float>(dx / h)};
  up = {static_cast<float>(vx / vl), static_cast<float>(vy / vl), static_cast<float>(vz / vl)};
  return true;
}

void vtl_spawnparticles(VTL_SCENE& scene, float t) {
  if (!scene.particles || scene.particlecount <= 0 || !scene.objects) return;
  for (int32_t i = 0; i < scene.objectcount; i++) {
    const VTL_OBJECT& o = scene.objects[i];
    const VTL_PARTICLEDATA& pd = o.particledata;
    if (!pd.particleenabled) continue;
    VTL_VECTOR e = o.positioncount != 0 ? vtl_evalobjectpos(scene, i, t) : VTL_VECTOR{};
    e = {e.x + o.pivot.x + vtl_offset.x, e.y + o.pivot.y + vtl_offset.y, e.z + o.pivot.z + vtl_offset.z};
    // Spawns beyond the pool size would all land in the last slot one after
    // another; capping them keeps a wild newparticle from stalling a frame.
    int32_t spawns = pd.newparticle < scene.particlecount ? pd.newparticle : scene.particlecount;
    // The lowest free slot only moves up while spawning, so each search
    // starts where the last one ended.
    int32_t from = 0;
    for (int32_t k = 0; k < spawns; k++) {
      int32_t slot = -1;
      for (int32_t j = from; j < scene.particlecount; j++)
        if (scene.particles[j].free) {
          slot = j;
          break;
        }
      if (slot < 0) slot = scene.particlecount - 1; // full: the last slot is replaced
      from = slot;
      VTL_PARTICLE& p = scene.particles[slot];
      p.free = 0;
      p.colorattrib = pd.colorattrib;
      p.life = pd.power;
      p.decay = pd.deltapower;
      p.emitter = i;
      p.position = e;
      p.color = pd.color;
      p.velocity.x = vtl_particlevelocity(pd.deltavector.x, pd.deltavectorspread.x, sys_random);
      p.velocity.y = vtl_particlevelocity(pd.deltavector.y, pd.deltavectorspread.y, sys_random);
      p.velocity.z = vtl_particlevelocity(pd.deltavector.z, pd.deltavectorspread.z, sys_random);
    }
  }
}

void vtl_advanceparticles(VTL_SCENE& scene) {
  for (int32_t j = 0; scene.particles && j < scene.particlecount; j++) {
    VTL_PARTICLE& p = scene.particles[j];
    if (p.free) continue;
    p.life = p.life - p.decay;
    p.position = {p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z};
    if (p.life <= 0) p.free = 1;
  }
}

int32_t vtl_liveparticles(const VTL_SCENE& scene) {
  int32_t n = 0;
  for (int32_t j = 0; scene.particles && j < scene.particlecount; j++) n += !scene.particles[j].free;
  return n;
}

void vtl_particles(VTL_SCENE& scene, float t) {
  if (!scene.particles || scene.particlecount <= 0) return; // no pool, no particles
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_TEXTURE_2D);

  VTL_VECTOR r, u;
  if (!vtl_billboardaxes(r, u)) {
    glDepthMask(GL_TRUE);
    return;
  }
  vtl_spawnparticles(scene, t);

  // Drawing reads only the particle itself, so every live particle is drawn
  // first and then all are advanced: the same as drawing and advancing each.
  // Particles go to the GL in runs that share a texture, each a list of
  // triangles: two per particle, the two of its strip.
  GLuint bound = 0;
  bool open = false;
  for (int32_t j = 0; j < scene.particlecount; j++) {
    const VTL_PARTICLE& p = scene.particles[j];
    if (p.free || p.emitter < 0 || p.emitter >= scene.objectcount) continue;
    const VTL_PARTICLEDATA& o = scene.objects[p.emitter].particledata;
    GLuint texture = static_cast<GLuint>(o.particlehandle);
    if (!open || texture != bound) {
      if (open) glEnd();
      glBindTexture(GL_TEXTURE_2D, texture);
      bound = texture;
      glBegin(GL_TRIANGLES);
      open = true;
    }
    float s = o.size;
    glColor3f(p.color.red, p.color.green, p.color.blue);
    // A power of 0 leaves no life to take a fraction of.
    float f = o.power != 0 ? p.life / o.power : 0.0f;
    float g = 1 - f;
    if (p.colorattrib & 1) glColor3f(f * p.color.red, f * p.color.green, f * p.color.blue);
    if (p.colorattrib & 2) s = f * o.size;
    if (p.colorattrib & 4) glColor3f(g * p.color.red, g * p.color.green, g * p.color.blue);
    if (p.colorattrib & 8) s = g * o.size;
    const VTL_VECTOR& q = p.position;
    const float corner[4][5] = {
        {0, 0, q.x - s * r.x, q.y - s * r.y, q.z - s * r.z},
        {1, 0, q.x - s * u.x, q.y - s * u.y, q.z - s * u.z},
        {0, 1, q.x + s * u.x, q.y + s * u.y, q.z + s * u.z},
        {1, 1, q.x + s * r.x, q.y + s * r.y, q.z + s * r.z},
    };
    for (int k : {0, 1, 2, 2, 1, 3}) {
      glTexCoord2f(corner[k][0], corner[k][1]);
      glVertex3f(corner[k][2], corner[k][3], corner[k][4]);
    }
  }
  if (open) glEnd();
  vtl_advanceparticles(scene);
  glDepthMask(GL_TRUE);
}
