// gen_pictures DATA_DIR [--png PREVIEW_DIR]: writes the pictures of the demo
// into DATA_DIR; with --png also every texture as a PNG for looking at.
#include "pictures.h"
#include "textures_gen.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_pictures DATA_DIR [--png PREVIEW_DIR]\n");
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  std::string error;
  if (!pic_write_all(dir, files, error)) {
    std::fprintf(stderr, "gen_pictures: %s\n", error.c_str());
    return 1;
  }
  if (argc >= 4 && std::strcmp(argv[2], "--png") == 0) {
    std::filesystem::create_directories(argv[3]);
    for (const auto& d : tex_all()) {
      Image im = d.make();
      std::vector<uint8_t> px = img_rgba8(im);
      std::string name = std::string(argv[3]) + "/" + d.name.substr(0, d.name.size() - 4) + ".png";
      stbi_write_png(name.c_str(), im.w, im.h, 4, px.data(), im.w * 4);
    }
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("gen_pictures: %zu files in %s (%.2f s)\n", files.size(), dir.c_str(), s);
  return 0;
}
