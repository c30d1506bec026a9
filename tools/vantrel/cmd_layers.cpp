// vantrel layers FILE: the layer set as the loader reads it, without GL.
#include "vantrel/vantrel.h"

#include "interface/interface.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

// Reads a layer file into memory, lets ife_parse build the set from its text, prints it as JSON
// and frees it; reg ties this to the command name.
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
  vantrel_print_json(vantrel_layers_json(set));
  // The JSON holds its own copies, but it is built from the set, so the set is freed only after
  // printing.
  ife_free(set);
  return VANTREL_OK;
}

VantrelCommand reg("layers", "layers FILE", "a layer set (.ife): layers and keys as loaded", run);

} // namespace
