// The sound layer's clock in a test: it stands still until the test moves
// it, so what the layer plays and reports does not depend on how busy the
// machine is.
#pragma once
#include "platform/sound.h"

#include <cstdint>

constexpr double SOUND_BYTES_PER_MS = 176.4;

class TestSoundClock {
public:
  // Hands itself to the layer; make it before snd_init (or sound_start).
  TestSoundClock();
  // Gives the layer its monotonic clock back.
  ~TestSoundClock();
  // Moves the clock on by ms in steps of at most 100 ms, and lets the layer
  // keep up with it: before each step it waits until `stream` (0: none) has
  // that much decoded ahead (or all it has left), after it until the output
  // has taken what the step made due. A wait that does not end in 20 s of
  // real time fails the test.
  void play(double ms, SndHandle stream = 0);
  // Moves the clock on without waiting for anything.
  void move(double ms);
  int64_t now_ns() const;
};

// Waits (real time, at most timeout_ms) until done() is true.
bool wait_until(bool (*done)(void*), void* user, int timeout_ms = 20000);
template <class F> bool wait_until(F f, int timeout_ms = 20000) {
  return wait_until([](void* u) { return (*static_cast<F*>(u))(); }, &f, timeout_ms);
}
