/*
 * Drives the sound layer from a nanosecond counter that moves only by hand. The constructor
 * installs fake_now, which reads one process-wide atomic, so a later TestSoundClock carries on
 * from the time the last one reached. play() goes step by step: wait for decoded data, advance the
 * counter, wait for the output's frame count.
 */
#include "support/sound_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Starts well away from 0, as a monotonic clock does.
std::atomic<int64_t> g_now{1000000000000};

int64_t fake_now() { return g_now.load(); }

// Whole seconds and the remainder are scaled apart, so a large ns does not overflow when
// multiplied; 100000000 ns gives 4410 frames.
int64_t frames_in(int64_t ns) { return ns / 1000000000 * 44100 + ns % 1000000000 * 44100 / 1000000000; }

} // namespace

bool wait_until(bool (*done)(void*), void* user, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done(user)) {
    if (std::chrono::steady_clock::now() > until) return done(user);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TestSoundClock::TestSoundClock() { snd_set_clock(fake_now); }
TestSoundClock::~TestSoundClock() { snd_set_clock(nullptr); }

int64_t TestSoundClock::now_ns() const { return g_now.load(); }

void TestSoundClock::move(double ms) { g_now += static_cast<int64_t>(ms * 1e6); }

void TestSoundClock::play(double ms, SndHandle stream) {
  int64_t left = static_cast<int64_t>(ms * 1e6);
  while (left > 0) {
    int64_t step = std::min<int64_t>(left, 100000000);
    // Four bytes a frame, plus one spare frame because frames_in rounds down: a full step asks for
    // 4410 * 4 + 4 = 17644 bytes.
    uint64_t want = static_cast<uint64_t>(frames_in(step)) * 4 + 4;
    if (stream) {
      bool fed = wait_until([&] {
        uint64_t length = snd_channel_get_length(stream), at = snd_channel_get_position(stream);
        uint64_t buffered = snd_channel_get_buffered(stream);
        // A freed stream, or one that has less than a step left, waits for nothing.
        return buffered == SND_POSITION_ERROR || buffered >= std::min(want, length - std::min(length, at));
      });
      ASSERT_TRUE(fed) << "the decoder did not fill the ring";
    }
    uint64_t before = snd_output_frames();
    // At least this much falls due, wherever the output's count started.
    int64_t due = frames_in(step);
    g_now += step;
    left -= step;
    bool taken = wait_until([&] { return snd_output_frames() >= before + static_cast<uint64_t>(due); });
    ASSERT_TRUE(taken) << "the output took " << snd_output_frames() - before << " of " << due << " frames";
  }
}
