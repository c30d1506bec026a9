// The demo's parts: the glyph table, the text writer and the part routines.
// Each part has one home, part_<name>.h/.cpp: its arithmetic, its drawing,
// the lines it types and the tables it keeps; part_common and part_math hold
// what the routines share.
#pragma once
#include <cstdint>

// What a part routine draws from besides its timeline entry, handed in by
// the frame loop.
struct PartFrame {
  float sync_time; // "now", in thousandths of a beat
};

// A part routine: the frame, then its entry's origin and six parameters.
using PartRoutineFn = void(const PartFrame& frame, int32_t origin, float param1, float param2, float param3,
                           float param4, float param5, float param6);
typedef PartRoutineFn* PartRoutine;

// Draws the trench's jitter tables from the program's generator: once, in
// the start sequence, at the point where the generator's draws are fixed
// for the run.
void parts_fill_jitter();

// Part routines by id; null where an id has no routine.
extern PartRoutine part_routines[17];

// Drawn pixels to a pixel of the picture shown: 2 while capture draws at
// twice the size to filter it down, so lines keep their width in the result.
extern float part_pixel_scale;
