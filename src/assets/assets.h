// The demo's assets: the handles every layer set, scene and texture is held
// in, under the names the part routines use, and the loading table: which
// file goes into which handle. The runtime's loading sequence fills the
// handles (zeroed at start, filled once, never freed); the part routines read
// them. The table is the one list of the data files: loading, live reload, the
// data check, the content generators and the build all take it from here.
#pragma once
#include "interface/interface.h"
#include "scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

// Layer sets, in loading order.
extern ife_interface loading_layers, frame_layers, part1_layers, viz_blur_layers, fug_blur_layers, white_layers,
    part3space_layers, twirl_layers, part3dooronly_layers, part2a_layers, part2b_layers, part2blur_layers,
    grid_layers, day_layers, part4grid_layers, part4_layers, flash_layers, part3space2_layers, part6post_layers,
    part6pre_layers, part5_layers, flashout_layers, night_layers, a01_layers, a03_layers, endpart_layers,
    creds_layers;

// Scenes. kockak_scene has no textures of its own and draws with the camera
// of part2b_scene (it points at part2b's camera arrays).
extern VTL_SCENE part1_scene, part2a_scene, part2b_scene, kockak_scene, part1b_scene, part3_scene, part4_scene,
    part6_scene, part3crashed_scene, areena_scene, areenanight_scene, part5_scene;

// Single textures (texture handles). envflare is loaded and kept; no part
// draws it by handle.
extern int32_t envflare_texture, upper_texture, bottom_texture, kockaoldal_texture;
constexpr int POSTER_COUNT = 18;
extern int32_t poster_textures[POSTER_COUNT];

// One entry of the loading table: a file the demo loads by name, the handle
// it loads into and how it is loaded.
struct DataAsset {
  enum Kind { Layers, Scene, Texture, Glyphs, Timeline, Music } kind;
  const char* file;               // as the demo names it ("data\\part1.ife", "data/part1.vtl")
  ife_interface* layers = nullptr; // Layers
  VTL_SCENE* scene = nullptr;      // Scene
  int32_t* texture = nullptr;      // Texture
  int32_t mode = 0;                // Texture: the texture manager's mode
  // Scene: its textures are loaded (two loading-screen steps); without, the
  // scene alone and no step.
  bool scene_textures = false;
  bool particles = false;          // Scene: gets a particle pool
  // Scene: an emitter that is off in the file and switched on only while
  // the textures load, so that its particle texture is loaded too (-1: none).
  int32_t burst_object = -1;
  // Scene: draws with this scene's camera arrays instead of its own.
  VTL_SCENE* camera_from = nullptr;
};

// Every file the loading sequence and the start sequence read, in loading
// order: layer sets (the loading screen's own first), scenes, textures, the
// glyph set, then the timeline and the music of the start sequence.
const std::vector<DataAsset>& data_assets();

// The file name without its folder ("data\\part1.ife" -> "part1.ife").
std::string data_base_name(const std::string& file);
