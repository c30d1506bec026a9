// Everything the pictures generator writes into the data folder.
#pragma once

#include <string>
#include <vector>

// The scene and layer-set files the program loads, in its loading order.
extern const std::vector<std::string> pic_scene_names;
extern const std::vector<std::string> pic_layer_names;

// Textures the loading table loads by name (besides scene and layer images).
std::vector<std::string> pic_table_textures();

// Writes every file into dir; the names written go to files. False with the
// reason in error on the first failure.
bool pic_write_all(const std::string& dir, std::vector<std::string>& files, std::string& error);
