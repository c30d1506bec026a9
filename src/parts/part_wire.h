// The wire city's arithmetic (ids 8 and 9; drawn in part_wire.cpp).
#pragma once

// --- id 8: wireframe glow.
float part8_u(float e, float param1); // clamped to 0..1000
float part8_radius(float u);
// Brightness of a vertex d away from the eye: 1 at the eye, 0 from R on.
float part8_fade(float d, float radius);

// --- id 9: the solid scene and burst.
float part9_q(float e);
bool part9_burst(float e); // q has reached 90: the emitter runs and is drawn
