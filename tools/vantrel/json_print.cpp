// The printers shared by every command: numbers that round-trip, text from
// files, and the layer set and timeline as JSON.
#include "vantrel/vantrel.h"

#include "interface/interface.h"
#include "formats/timeline_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Turns numbers, layer sets and timelines into JSON values and prints them as indented text on
// stdout. The builders pass each float through vantrel_float, which gives null for NaN and
// infinities, as JSON has no such numbers. Printing goes through vantrel_dump, so bad bytes in
// names are dealt with in one place.
nlohmann::json vantrel_float(float v) {
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  // Nine significant digits are enough to get any float back exactly. Stored as a double instead,
  // 0.1f would print as 0.10000000149011612; this way it prints as 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  // Parsing the text back makes it a JSON number, not a string. A whole value such as 1.0f becomes
  // the integer 1.
  return nlohmann::json::parse(buf);
}

std::string vantrel_dump(const nlohmann::json& j) {
  // Names come from files and paths from the command line, as raw bytes: a
  // byte that is not UTF-8 is printed as U+FFFD instead of stopping the tool.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

void vantrel_print_json(const nlohmann::json& j) {
  std::string s = vantrel_dump(j);
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

nlohmann::json vantrel_layers_json(const ife_interface& set) {
  // The names are fixed 256-byte fields. strnlen stops at the field's end, so a name that fills it
  // without a terminating zero is not read past.
  auto name = [](const char (&s)[256]) { return std::string(s, strnlen(s, sizeof s)); };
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
    layers.push_back({{"image", name(l.image)},
                      {"aux1", name(l.aux1)},
                      {"aux2", name(l.aux2)},
                      {"keyCount", l.keyCount},
                      {"blend", l.blend},
                      {"keys", keys}});
  }
  // nlohmann::json sorts object keys by default, so the printed order is alphabetical, not the
  // order written here.
  return {{"layerCount", set.layerCount}, {"spare", set.spare}, {"layers", layers}};
}

nlohmann::json vantrel_timeline_json(const std::vector<TTimeLine>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const TTimeLine& e : entries) {
    out.push_back({{"start", e.start},
                   {"part", e.part},
                   {"origin", e.origin},
                   {"param1", vantrel_float(e.param1)},
                   {"param2", vantrel_float(e.param2)},
                   {"param3", vantrel_float(e.param3)},
                   {"param4", vantrel_float(e.param4)},
                   {"param5", vantrel_float(e.param5)},
                   {"param6", vantrel_float(e.param6)}});
  }
  return out;
}
