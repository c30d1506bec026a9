// vantrel layers FILE: the layer set as the loader reads it, without GL.
#include "vantrel/vantrel.h"

#include "interface/interface.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

int run(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vantrel layers FILE\n");
    return VANTREL_USAGE;
  }
  const std::string& file = args[0];
  sys_log("[ife] load: " + file);
  std::vector<uint8_t> bytes;
  if (!sys_read_file(file, bytes)) {
    sys_log("[ife] load: cannot open " + file);
    return VANTREL_REFUSED;
  }
  ife_interface set{};
  std::string error;
  if (!ife_parse(std::string(bytes.begin(), bytes.end()), file.c_str(), set, error)) {
    sys_log("[ife] load: " + error);
    return VANTREL_REFUSED;
  }
  nlohmann::json layers = nlohmann::json::array();
  for (int32_t i = 0; i < set.layerCount; i++) {
    const ife_layer& l = set.layers[i];
    nlohmann::json keys = nlohmann::json::array();
    for (int32_t k = 0; k < l.keyCount; k++) {
      const ife_keys& key = l.keys[k];
      keys.push_back({{"time", key.time},
                      {"x", vantrel_float(key.x)},
                      {"y", vantrel_float(key.y)},
                      {"ease", key.ease},
                      {"angle", vantrel_float(key.angle)},
                      {"width", vantrel_float(key.width)},
                      {"height", vantrel_float(key.height)},
                      {"red", vantrel_float(key.red)},
                      {"green", vantrel_float(key.green)},
                      {"blue", vantrel_float(key.blue)},
                      {"alpha", vantrel_float(key.alpha)}});
    }
    // Names are raw bytes from the file; keep them valid JSON whatever they hold.
    auto text = [](const char* s) {
      std::string out;
      for (const char* p = s; *p; p++) out += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
      return out;
    };
    layers.push_back({{"image", text(l.image)},
                      {"aux1", text(l.aux1)},
                      {"aux2", text(l.aux2)},
                      {"keyCount", l.keyCount},
                      {"blend", l.blend},
                      {"keys", keys}});
  }
  vantrel_print_json({{"layerCount", set.layerCount}, {"spare", set.spare}, {"layers", layers}});
  ife_free(set);
  return VANTREL_OK;
}

VantrelCommand reg("layers", "layers FILE", "a layer set (.ife): layers and keys as loaded", run);

} // namespace
