// The texture manager: image files to GL textures, shared by (name, mode).
#pragma once
#include <cstdint>

void tm_start();
int32_t tm_load(const char* filename, int32_t mode);
