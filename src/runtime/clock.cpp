// The music clock and the sync time.
#include "runtime/clock.h"

#include "platform/platform.h"

#include <cmath>

// Converts between stream bytes, milliseconds and sync time by plain arithmetic with no shared
// state. The stream path rounds to whole milliseconds before deriving sync time; the exact path
// keeps the fraction.
FrameTime clock_at_position(uint32_t p) {
  uint32_t clock = clock_from_position(p);
  return {clock, clock_sync_time(clock)};
}

FrameTime clock_at_ms(double ms) {
  return {static_cast<uint32_t>(std::llround(ms)), static_cast<float>(clock_ms_to_sync(ms))};
}

uint32_t clock_from_position(uint32_t p) { return static_cast<uint32_t>(sys_round_even(p / 176.4)); }

float clock_sync_time(uint32_t clock) { return static_cast<float>(clock / CLOCK_BEAT_SECONDS); }

int64_t clock_seek_bytes(int64_t ms) { return sys_round_even(ms * 44.1 * 4); }

double clock_sync_to_ms(double sync) { return sync * CLOCK_BEAT_SECONDS; }

double clock_ms_to_sync(double ms) { return ms / CLOCK_BEAT_SECONDS; }

const char* clock_beat_label(uint32_t clock) {
  static const char* labels[4] = {" BEAT -----", " ---- TICK2", " ---- TICK3", " ---- TICK4"};
  // Four ticks to each of 130 beats a minute; widened first because 32 bits overflow past about
  // 8.26 million ms.
  uint32_t tick = static_cast<uint32_t>(static_cast<uint64_t>(clock) * 520 / 60000);
  return labels[tick % 4];
}
