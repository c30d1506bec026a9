// The demo's parts: the glyph table, the text writer and the part routines.
#pragma once
#include <cstdint>

// What a part routine draws from besides its timeline entry: the frame's
// time and the jitter tables, handed in by the frame loop.
struct PartFrame {
  float sync_time;            // "now", in thousandths of a beat
  const float* jitter_coarse; // 501 entries; read by the trench only
  const float* jitter_fine;   // 501 entries
};

// A part routine: the frame, then its entry's origin and six parameters.
using PartRoutineFn = void(const PartFrame& frame, int32_t origin, float param1, float param2, float param3,
                           float param4, float param5, float param6);
typedef PartRoutineFn* PartRoutine;

// Part routines by id; null where an id has no routine.
extern PartRoutine part_routines[17];

// Drawn pixels to a pixel of the picture shown: 2 while capture draws at
// twice the size to filter it down, so lines keep their width in the result.
extern float part_pixel_scale;
