// The groups of textures that make up tex_all().
#pragma once

#include "textures_gen.h"

std::vector<TexDef> tex_layer_defs();
std::vector<TexDef> tex_scene_defs();
std::vector<TexDef> tex_poster_defs();
std::vector<TexDef> tex_flight_defs();
std::vector<TexDef> tex_halls_defs();
