// vantrel timeline FILE: the timeline as the demo reads it, one object per
// entry in the order the lookup sees them (sorted by start, no end marker).
#include "vantrel/vantrel.h"

#include "platform/platform.h"
#include "formats/timeline_file.h"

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
  vantrel_print_json(vantrel_timeline_json(entries));
  return VANTREL_OK;
}

VantrelCommand reg("timeline", "timeline FILE", "the timeline entries, sorted by start", run_timeline);

} // namespace
