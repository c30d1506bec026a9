// vantrel timeline FILE: the timeline as the demo reads it, one object per
// entry in the order the lookup sees them (sorted by start, no end marker).
#include "vantrel/vantrel.h"

#include "platform/platform.h"
#include "runtime/timeline.h"

#include <cstdio>
#include <string>

namespace {

int run_timeline(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vantrel timeline FILE\n");
    return VANTREL_USAGE;
  }
  std::vector<uint8_t> bytes;
  if (!sys_read_file(args[0], bytes)) {
    std::fprintf(stderr, "vantrel: cannot read timeline file %s\n", args[0].c_str());
    return VANTREL_REFUSED;
  }
  std::vector<TTimeLine> entries = timeline_parse(std::string(bytes.begin(), bytes.end()));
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
  vantrel_print_json(out);
  return VANTREL_OK;
}

VantrelCommand reg("timeline", "timeline FILE", "the timeline entries, sorted by start", run_timeline);

} // namespace
