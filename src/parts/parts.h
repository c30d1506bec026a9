// The demo's parts: the glyph table, the text writer and the part routines.
#pragma once
#include <cstdint>

typedef void (*PartRoutine)(int32_t origin, float param1, float param2, float param3, float param4,
                            float param5, float param6);

// Part routines by id; null where an id has no routine.
extern PartRoutine part_routines[17];
