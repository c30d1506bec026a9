// The asset handles and the loading table.
#include "assets/assets.h"

// Defines the global handles and builds the table that ties each data file to the handle it loads
// into. The handles are zero until the loading sequence fills them, and the table holds only their
// addresses, so it can be built before anything is loaded. The order of loading comes from the
// order of the entries in data_assets(), not from these declarations.
ife_interface loading_layers, frame_layers, part1_layers, viz_blur_layers, fug_blur_layers, white_layers,
    part3space_layers, twirl_layers, part3dooronly_layers, part2a_layers, part2b_layers, part2blur_layers,
    grid_layers, day_layers, part4grid_layers, part4_layers, flash_layers, part3space2_layers, part6post_layers,
    part6pre_layers, part5_layers, flashout_layers, night_layers, a01_layers, a03_layers, endpart_layers,
    creds_layers;

VTL_SCENE part1_scene, part2a_scene, part2b_scene, kockak_scene, part1b_scene, part3_scene, part4_scene,
    part6_scene, part3crashed_scene, areena_scene, areenanight_scene, part5_scene;

int32_t envflare_texture, upper_texture, bottom_texture, kockaoldal_texture;
// Element i belongs to "data\\poster<i>.tga"; the loop in data_assets() pairs them by index.
int32_t poster_textures[POSTER_COUNT];

const std::vector<DataAsset>& data_assets() {
  using A = DataAsset;
  // Built once, on the first call, and constant afterwards, so callers may keep the reference and
  // pointers to entries. The entries point at globals and string literals, which live as long as
  // the program.
  static const std::vector<DataAsset> table = [] {
    std::vector<DataAsset> t;
    // The named fields must follow the order in which DataAsset declares them, or this does not
    // compile. Fields left out keep their defaults there.
    auto layers = [&](ife_interface* set, const char* file) { t.push_back({.kind = A::Layers, .file = file, .layers = set}); };
    auto scene = [&](VTL_SCENE* s, const char* file, bool particles = false) {
      // Scenes added through this helper load their own textures; a scene without any has to be
      // pushed by hand, as the cubes are.
      t.push_back({.kind = A::Scene, .file = file, .scene = s, .scene_textures = true, .particles = particles});
    };
    auto texture = [&](int32_t* h, const char* file, int32_t mode) {
      t.push_back({.kind = A::Texture, .file = file, .texture = h, .mode = mode});
    };
    // The paths are the demo's own published file names, kept as it writes
    // them: layer sets, textures, the glyph file and the timeline with "\\",
    // the scenes and the music with "/". The file layer (sys_file_path)
    // reads both, so neither needs changing for Linux.
    layers(&loading_layers, "data\\loading.ife");
    layers(&frame_layers, "data\\frame.ife");
    layers(&part1_layers, "data\\part1.ife");
    layers(&viz_blur_layers, "data\\viz_blur.ife");
    layers(&fug_blur_layers, "data\\fug_blur.ife");
    layers(&white_layers, "data\\white.ife");
    layers(&part3space_layers, "data\\part3space.ife");
    layers(&twirl_layers, "data\\twirl.ife");
    layers(&part3dooronly_layers, "data\\part3dooronly.ife");
    layers(&part2a_layers, "data\\part2a.ife");
    layers(&part2b_layers, "data\\part2b.ife");
    layers(&part2blur_layers, "data\\part2blur.ife");
    layers(&grid_layers, "data\\grid.ife");
    layers(&day_layers, "data\\day.ife");
    layers(&part4grid_layers, "data\\part4grid.ife");
    layers(&part4_layers, "data\\part4.ife");
    layers(&flash_layers, "data\\flash.ife");
    layers(&part3space2_layers, "data\\part3space2.ife");
    layers(&part6post_layers, "data\\part6post.ife");
    layers(&part6pre_layers, "data\\part6pre.ife");
    layers(&part5_layers, "data\\part5.ife");
    layers(&flashout_layers, "data\\flashout.ife");
    layers(&night_layers, "data\\night.ife");
    layers(&a01_layers, "data\\a01.ife");
    layers(&a03_layers, "data\\a03.ife");
    layers(&endpart_layers, "data\\endpart.ife");
    layers(&creds_layers, "data\\creds.ife");
    scene(&part1_scene, "data/part1.vtl");
    scene(&part2a_scene, "data/part2a.vtl");
    // Stays ahead of the cubes' entry, which takes its camera from this scene.
    scene(&part2b_scene, "data/part2b.vtl");
    // The cubes: no textures of their own, drawn with part2b's camera.
    t.push_back({.kind = A::Scene, .file = "data/kockak.vtl", .scene = &kockak_scene, .camera_from = &part2b_scene});
    scene(&part1b_scene, "data/part1b.vtl");
    // The third argument, true, asks for a particle pool.
    scene(&part3_scene, "data/part3.vtl", true);
    scene(&part4_scene, "data/part4.vtl", true);
    // Changes the entry just pushed, so it must directly follow the part4 line. Object 2 is the
    // emitter switched on while the textures load; the other scenes keep -1, none.
    t.back().burst_object = 2;
    scene(&part6_scene, "data/part6.vtl");
    scene(&part3crashed_scene, "data/part3crashed.vtl", true);
    scene(&areena_scene, "data/areena.vtl", true);
    scene(&areenanight_scene, "data/areenanight.vtl", true);
    scene(&part5_scene, "data/part5.vtl", true);
    texture(&envflare_texture, "data\\envflare.tga", 1);
    texture(&upper_texture, "data\\upper.tga", 3);
    texture(&bottom_texture, "data\\bottom.tga", 3);
    texture(&kockaoldal_texture, "data\\kockaoldal.tga", 3);
    // The array is sized by POSTER_COUNT: a name too many does not compile, but raising the count
    // without adding names leaves null file pointers at the end.
    static const char* const posters[POSTER_COUNT] = {
        "data\\poster0.tga",  "data\\poster1.tga",  "data\\poster2.tga",  "data\\poster3.tga",  "data\\poster4.tga",
        "data\\poster5.tga",  "data\\poster6.tga",  "data\\poster7.tga",  "data\\poster8.tga",  "data\\poster9.tga",
        "data\\poster10.tga", "data\\poster11.tga", "data\\poster12.tga", "data\\poster13.tga", "data\\poster14.tga",
        "data\\poster15.tga", "data\\poster16.tga", "data\\poster17.tga"};
    for (int i = 0; i < POSTER_COUNT; i++) texture(&poster_textures[i], posters[i], 3);
    // The last three entries have no handle, so all their pointers stay null; code walking the
    // table must look at kind before using one.
    t.push_back({.kind = A::Glyphs, .file = "data\\fonts.dat"});
    t.push_back({.kind = A::Timeline, .file = "data\\timeline.cfg"});
    t.push_back({.kind = A::Music, .file = "data/music.ogg"});
    return t;
  }();
  return table;
}

// Cuts at the last separator of either sort, since the table uses both: "data/music.ogg" is cut at
// index 4 and gives "music.ogg". A name without a folder comes back whole, and one ending in a
// separator gives an empty string.
std::string data_base_name(const std::string& file) {
  size_t cut = file.find_last_of("/\\");
  return cut == std::string::npos ? file : file.substr(cut + 1);
}
