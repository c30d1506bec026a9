// vantrel texture [--no-dxt] [--png OUT.png] FILE: what the texture loader
// decodes from an image, and with --png the top level as a picture.
#include "vantrel/vantrel.h"

#include "TL/tl_decode.h"
#include "platform/platform.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The top level as RGBA rows, top row first (the loader's default order).
// Compressed blocks are decoded as the loader does for GL without DXT.
std::vector<uint8_t> top_level_rgba(const txBitmap* b) {
  const int w = b->width, h = b->height;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  if (b->kind == TX_KIND_COMPRESSED) {
    tl_decode_dxt_level(b->format, b->images[0], w, h, px.data());
    return px;
  }
  const int channels = b->depth / 8;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; i++) {
    std::memcpy(&px[i * 4], b->images[0] + i * channels, 3);
    px[i * 4 + 3] = channels == 4 ? b->images[0][i * channels + 3] : 255;
  }
  return px;
}

int run(const std::vector<std::string>& args) {
  bool gl_dxt = true; // as with a driver that takes all three DXT formats
  std::string file, png;
  bool bad = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--no-dxt")
      gl_dxt = false;
    else if (a == "--png" && i + 1 < args.size() && png.empty() && !args[i + 1].empty())
      png = args[++i];
    else if (file.empty() && !a.empty() && a.rfind("--", 0) != 0)
      file = a;
    else
      bad = true;
  }
  if (bad || file.empty()) {
    std::fprintf(stderr, "usage: vantrel texture [--no-dxt] [--png OUT.png] FILE\n");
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
  nlohmann::json out = {{"kind", b->kind},     {"format", b->format}, {"width", b->width}, {"height", b->height},
                        {"depth", b->depth},   {"levels", b->levels}, {"sizes", sizes}};
  if (!png.empty()) {
    std::vector<uint8_t> px = top_level_rgba(b);
    if (!stbi_write_png(png.c_str(), b->width, b->height, 4, px.data(), b->width * 4)) {
      std::fprintf(stderr, "vantrel texture: cannot write %s\n", png.c_str());
      tl_free(&b);
      return VANTREL_USAGE;
    }
    out["png"] = png;
  }
  vantrel_print_json(out);
  tl_free(&b);
  return VANTREL_OK;
}

VantrelCommand reg("texture", "texture [--no-dxt] [--png OUT.png] FILE",
                   "an image as the texture loader decodes it (--no-dxt: as for GL without DXT; --png: its top "
                   "level as an RGBA picture, top row first)",
                   run);

} // namespace
