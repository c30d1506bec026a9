// gen_pictures DATA_DIR [--png PREVIEW_DIR]: writes the pictures of the demo
// into DATA_DIR; with --png also every texture as a PNG for looking at.
#include "pictures.h"
#include "textures_gen.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Exit codes tell a caller what happened: 2 for a missing DATA_DIR, 1 when pic_write_all fails, 0
// otherwise. The data files come first, so a failure there ends the run before any preview is
// made. --png counts only as the second argument with a directory after it; in any other place it
// is ignored without a message.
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
    // Each texture, and contact sheets of 12 (alpha shown over a checker).
    const auto& all = tex_all();
    const int cell = 256, cols = 4, rows = 3;
    // first steps by 12, so a last sheet with fewer textures keeps its spare cells in the grey
    // fill, and first / 12 numbers the sheets from 0.
    for (size_t first = 0; first < all.size(); first += cols * rows) {
      Image sheet(cols * cell, rows * cell, rgb(0.2f, 0.2f, 0.2f));
      for (size_t i = first; i < std::min(all.size(), first + cols * rows); ++i) {
        Image im = all[i].make();
        std::vector<uint8_t> px = img_rgba8(im);
        // Cuts the last four characters of the name, the length of an ending such as ".png",
        // before adding the new one.
        std::string name = std::string(argv[3]) + "/" + all[i].name.substr(0, all[i].name.size() - 4) + ".png";
        stbi_write_png(name.c_str(), im.w, im.h, 4, px.data(), im.w * 4);
        Image small = img_resize(im, cell - 8, cell - 8);
        // Thumbnails are 8 pixels smaller than their cell, which leaves a 4 pixel margin all
        // round. Texture 17 on the sheet with first = 12 is number 5: column 1, row 1, so its
        // corner is at (260, 260).
        int ox = int((i - first) % cols) * cell + 4, oy = int((i - first) / cols) * cell + 4;
        for (int y = 0; y < small.h; ++y)
          for (int x = 0; x < small.w; ++x) {
            bool check = ((x / 16) + (y / 16)) % 2;
            sheet.at(ox + x, oy + y) = check ? rgb(0.45f, 0.45f, 0.45f) : rgb(0.3f, 0.3f, 0.3f);
            img_put(sheet, ox + x, oy + y, small.at(x, y), all[i].alpha ? 1.0f : 1.0f, Blend::Over);
            // A texture not marked as alpha replaces the checker outright, so whatever its fourth
            // channel holds cannot let the squares show through.
            if (!all[i].alpha) sheet.at(ox + x, oy + y) = Rgba{small.at(x, y).r, small.at(x, y).g, small.at(x, y).b, 1};
          }
      }
      std::vector<uint8_t> px = img_rgba8(sheet);
      std::string name = std::string(argv[3]) + "/sheet_" + std::to_string(first / (cols * rows)) + ".png";
      stbi_write_png(name.c_str(), sheet.w, sheet.h, 4, px.data(), sheet.w * 4);
    }
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("gen_pictures: %zu files in %s (%.2f s)\n", files.size(), dir.c_str(), s);
  return 0;
}
