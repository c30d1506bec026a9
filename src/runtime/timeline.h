// The timeline: which part is on screen at each moment of the music.
#pragma once
#include "formats/timeline_file.h"
#include "parts/parts.h"

#include <cstdint>
#include <string>
#include <vector>

// The loaded timeline: count entries sorted by start, then the end marker.
extern TTimeLine* timeline;
extern int32_t timeline_count;

// Loads the file into `timeline`; a file that cannot be opened or read stops
// the program with a message naming it.
void timeline_load(const char* filename);
// Index of the entry current at key, or -1 when there is none.
int32_t timeline_lookup(int32_t key);
// Calls the entry's part routine (ids 1-3 and 5-16) with the frame, its
// origin and params.
void part_dispatch(const TTimeLine& entry, const PartFrame& frame);
