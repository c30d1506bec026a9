// vantrel texture [--no-dxt] FILE: what the texture loader decodes from an image.
#include "vantrel/vantrel.h"

#include "TL/tl_decode.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

int run(const std::vector<std::string>& args) {
  bool gl_dxt = true; // as with a driver that takes all three DXT formats
  std::string file;
  bool bad = false;
  for (const std::string& a : args) {
    if (a == "--no-dxt")
      gl_dxt = false;
    else if (file.empty() && !a.empty())
      file = a;
    else
      bad = true;
  }
  if (bad || file.empty()) {
    std::fprintf(stderr, "usage: vantrel texture [--no-dxt] FILE\n");
    return VANTREL_USAGE;
  }
  tl_reset_options();
  tl_set_option(TX_OPT_FLIP, 1);
  tl_set_option(TX_OPT_DXT1, gl_dxt);
  tl_set_option(TX_OPT_DXT3, gl_dxt);
  tl_set_option(TX_OPT_DXT5, gl_dxt);
  std::string error;
  txBitmap* b = tl_load_file(file.c_str(), error);
  if (!b) {
    sys_log("[tl] " + file + ": " + error);
    return VANTREL_REFUSED;
  }
  nlohmann::json sizes = nlohmann::json::array();
  for (int l = 0; l < b->levels && l < TX_MAX_LEVELS; l++) sizes.push_back(b->sizes[l]);
  vantrel_print_json({{"kind", b->kind},
                      {"format", b->format},
                      {"width", b->width},
                      {"height", b->height},
                      {"depth", b->depth},
                      {"levels", b->levels},
                      {"sizes", sizes}});
  tl_free(&b);
  return VANTREL_OK;
}

VantrelCommand reg("texture", "texture [--no-dxt] FILE",
                   "an image as the texture loader decodes it (--no-dxt: as for GL without DXT)", run);

} // namespace
