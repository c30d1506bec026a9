// The loading sequence and the asset handles the part routines use.
#pragma once
#include <cstdint>

extern int32_t loading_step;
// Loads every asset in its fixed order, with the loading-screen updates.
void loading_sequence();
// Advances the progress screen and draws it twice.
void loading_screen_update();
