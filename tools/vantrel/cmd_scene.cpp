// vantrel scene FILE: a scene file as the engine's loader reads it (the file
// half of the scene load, without GL), as JSON.
#include "vantrel/vantrel.h"

#include "platform/platform.h"
#include "scene/scene.h"

#include <cstdio>

namespace {

int run(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::fprintf(stderr, "usage: vantrel scene FILE\n");
    return VANTREL_USAGE;
  }
  VTL_SCENE scene;
  VTL_LOADREPORT rep;
  if (!vtl_loadscenefile(scene, args[0].c_str(), &rep)) return VANTREL_REFUSED;
  vantrel_print_json(vantrel_scene_json(scene, rep));
  vtl_freescene(scene);
  // Anything refused, cut short or hidden: the file is not sound.
  return rep.sound() ? VANTREL_OK : VANTREL_REFUSED;
}

VantrelCommand reg("scene", "scene FILE",
                   "a scene file as the loader reads it (exit 1 when any part of it was refused)", run);

} // namespace
