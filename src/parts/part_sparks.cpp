// Id 16: sparks. Every emitter of material 3 flickers at random from frame
// to frame and is drawn at a random time; object 1 emits steadily.
#include "parts/part_common.h"
#include "parts/text.h"

// Id 16, over the sparks (typed at x = 0.01, the right half of the screen).
const char* const text_sparks[13] = {
    "what to bring",
    "your computer and a screen",
    "headphones, please",
    "a power strip with three sockets",
    "a network cable, ten metres long",
    "a sleeping bag and a towel",
    "your friends and a good mood",
    // one line of space
    "what we bring",
    "a fast network and steady power",
    "a huge screen and a big sound",
    "coffee all day and all night",
    "a live act on saturday night",
    "and a sunrise you won't forget",
};

namespace {
constexpr int32_t SPARK_MATERIAL = 3;
const float sparks_text_y[13] = {0.77f, 0.70f, 0.63f, 0.56f, 0.49f, 0.42f, 0.35f,
                                 0.21f, 0.14f, 0.07f, 0.00f, -0.07f, -0.14f};
} // namespace

void part_routine_16(const PartFrame& frame, int32_t origin, float p1, float, float, float, float, float) {
  float e = part_elapsed(frame.sync_time, origin);
  float t = part_time(e, p1);
  for (int32_t i = 0; VTL_OBJECT* o = part_object(part5_scene, i); i++)
    if (o->material == SPARK_MATERIAL) o->particledata.particleenabled = sys_random(2) == 1 ? 1 : 0;
  VTL_OBJECT* steady = part_object(part5_scene, 1);
  if (steady) steady->particledata.particleenabled = 0;

  vtl_render(part5_scene, t);
  part_particle_setup();
  glDisable(GL_FOG);
  vtl_particles(part5_scene, static_cast<float>(sys_random(1000)));

  for (int32_t i = 0; VTL_OBJECT* o = part_object(part5_scene, i); i++)
    if (o->material == SPARK_MATERIAL) o->particledata.particleenabled = 0;
  if (steady) steady->particledata.particleenabled = 1;
  vtl_particles(part5_scene, t);

  ife_draw(part5_layers, t);
  part_text_block(frame, text_sparks, 13, sparks_text_y, e, 5500, 1, 0.98f, 0.01f);
  ife_draw(flash_layers, t);
  part_frame_overlay();
}
