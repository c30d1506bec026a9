// The time the demo runs on: the music clock read from the stream position,
// the sync time derived from it, and the conversions between milliseconds of
// music, sync time and stream bytes. The frame loop sets it from the stream,
// capture and bench from an exact time; everything else reads it.
#pragma once
#include <cstdint>

// One beat at 130 beats per minute, in seconds: so also the milliseconds of
// music per unit of sync time (1000 units to a beat).
constexpr double CLOCK_BEAT_SECONDS = 0.461538462;

// The demo's running time in ms (SOLSTARA_RUN_MS may shorten or lengthen a run).
constexpr int32_t RUNTIME_RUN_MS = 265000;

// A frame's time: milliseconds of music, and the same in thousandths of a
// beat ("now" for the timeline and the part routines).
struct FrameTime {
  uint32_t clock = 0;
  float sync = 0;
};

// From the stream's byte position (the frame loop).
FrameTime clock_at_position(uint32_t byte_position);
// From an exact time of music in ms, fractions kept for the sync time
// (capture and bench draw frames between whole milliseconds).
FrameTime clock_at_ms(double ms);

// Round(p / 176.4), halves to even: 176.4 bytes per ms of 44100 Hz 16-bit stereo.
uint32_t clock_from_position(uint32_t byte_position);
// The music clock in thousandths of a beat.
float clock_sync_time(uint32_t clock);
// Byte position for a seek to m milliseconds: Round(m * 44.1 * 4).
int64_t clock_seek_bytes(int64_t ms);
// Milliseconds of music for a sync time, and back.
double clock_sync_to_ms(double sync);
double clock_ms_to_sync(double ms);
// The beat label for a music clock (" BEAT -----", " ---- TICK2", ...).
const char* clock_beat_label(uint32_t clock);
