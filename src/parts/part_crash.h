// The crash's arithmetic (id 11; drawn in part_crash.cpp).
#pragma once

float part11_offset_y(float e, float param1);
float part11_rotation(float e, float param1);
