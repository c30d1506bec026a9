// What the part routines share (internal to src/parts): the elements every
// routine combines, named once.
#pragma once
#include "interface/interface.h"
#include "parts/part_math.h"
#include "parts/parts.h"
#include "platform/platform.h"
#include "assets/assets.h"
#include "scene/scene.h"

#include <cstdint>

// Object i of a scene, or null when the scene has no such object (a scene
// that failed to load has none): routines then skip the write.
VTL_OBJECT* part_object(VTL_SCENE& scene, int32_t i);

// Frame layers at 0: the overlay drawn last on almost every part.
void part_frame_overlay();

// Before a scene's particles: lighting off, identity texture matrix,
// depth comparison less-or-equal.
void part_particle_setup();

// A typed text block: line j (1..count) at ys[j - 1], progress
// e / d - (k0 + j - 1), cursor the blink state.
void part_text_block(const PartFrame& frame, const char* const* lines, int count, const float* ys, float e, float d,
                     float k0,
                     float brightness, float x);

// Wide lines are drawn past the viewport's edge by up to half their width;
// between these two calls nothing is drawn outside the viewport (the 4:3
// picture), so they stay out of the bars beside it.
void part_clip_to_picture();
void part_clip_end();

// glLineWidth in pixels of the picture shown (see part_pixel_scale).
void part_line_width(float pixels);

// Scene time e / param1 of most routines.
inline float part_time(float e, float param1) { return static_cast<float>(static_cast<double>(e) / param1); }

// The routines, by id.
PartRoutineFn part_routine_1, part_routine_2, part_routine_3, part_routine_5, part_routine_6, part_routine_7,
    part_routine_8, part_routine_9, part_routine_10, part_routine_11, part_routine_12, part_routine_13,
    part_routine_14, part_routine_15, part_routine_16;
