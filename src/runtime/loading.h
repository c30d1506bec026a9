// The loading sequence and the asset handles the part routines use
// (assets/assets.h).
#pragma once
#include <cstdint>

extern int32_t loading_step;
// Loads every asset in its fixed order, with the loading-screen updates.
void loading_sequence();
// Advances the progress screen and draws it twice.
void loading_screen_update();

// Loading-screen updates in a whole run: 113 made by loading_sequence() and
// one more by the start sequence just before the music starts.
constexpr int32_t LOADING_UPDATES = 114;
// Layer-set time of the loading layers at a loading step: step * 999 / 114,
// so the last update draws the loading screen's final state at 999.
double loading_screen_time(int32_t step);

struct VTL_SCENE;
// Frees a scene's own camera arrays (before it borrows another's).
void loading_drop_camera(VTL_SCENE& s);
// Points `to`'s camera fields at `from`'s camera (kockak draws with part2b's).
void loading_share_camera(VTL_SCENE& to, const VTL_SCENE& from);
