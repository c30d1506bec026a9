// The sound layer, headless: SDL's dummy driver (which consumes sound at its
// own pace without a card) and the silent device the layer falls back to.
#include "platform/sound.h"

#include "platform/platform.h"
#include "runtime/music.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double BYTES_PER_MS = 176.4;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A sine of the given length written by sox into dir.
std::string make_ogg(const std::string& dir, const std::string& name, double seconds, int rate = 44100,
                     int channels = 2) {
  std::string path = dir + "/" + name;
  std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + path +
                    " synth " + std::to_string(seconds) + " sine 440 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path;
}

// Runs the layer on one SDL audio driver setting for the life of the object,
// with the debug log going to a file the test can read.
struct LayerSession {
  std::string log_path;
  bool ok = false;
  explicit LayerSession(const std::string& dir, const char* driver = "dummy", const char* disk_file = nullptr) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (disk_file) setenv("SDL_DISKAUDIOFILE", disk_file, 1);
    log_path = dir + "/debug.log";
    sys_log_to(log_path);
    ok = snd_init(0, SND_RATE, 0, nullptr);
  }
  ~LayerSession() {
    snd_free();
    sys_log_to("");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }
  std::string log() {
    sys_log_flush();
    return read_text(log_path);
  }
};

// Plays the stream and checks for seconds that its position moves with the
// wall clock: the largest difference, in ms, is returned.
double track_wall_clock(SndHandle h, double seconds) {
  uint64_t p0 = snd_channel_get_position(h);
  auto t0 = Clock::now();
  uint64_t last = p0;
  double worst = 0; // signed: ahead of the wall clock when positive
  while (ms_since(t0) < seconds * 1000) {
    sleep_ms(50);
    uint64_t p = snd_channel_get_position(h);
    double wall = ms_since(t0);
    EXPECT_GE(p, last) << "position ran backwards at " << wall << " ms";
    last = p;
    double diff = (p - p0) / BYTES_PER_MS - wall;
    if (std::fabs(diff) > std::fabs(worst)) worst = diff;
  }
  std::printf("  largest difference: %+.1f ms (positive: ahead of the wall clock)\n", worst);
  return std::fabs(worst);
}

TEST(SoundLayer, PositionFollowsTheWallClockOnTheDummyDriver) {
  std::string dir = scratch_dir("sound_track");
  std::string ogg = make_ogg(dir, "long.ogg", 12);
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  EXPECT_FALSE(snd_silent());
  SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(snd_channel_get_length(h), 12ull * 44100 * 4);
  EXPECT_EQ(snd_channel_get_position(h), 0u);
  ASSERT_TRUE(snd_channel_play(h, true));
  sleep_ms(100); // past the first device buffer
  double worst = track_wall_clock(h, 10);
  std::printf("dummy driver: largest difference to the wall clock over 10 s: %.1f ms\n", worst);
  EXPECT_LE(worst, 50.0);
  EXPECT_EQ(snd_channel_is_active(h), SND_PLAYING);
}

TEST(SoundLayer, SeeksLandWhereAskedAndPlayOnFromThere) {
  std::string dir = scratch_dir("sound_seek");
  std::string ogg = make_ogg(dir, "seek.ogg", 8);
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  ASSERT_TRUE(snd_channel_play(h, true));
  sleep_ms(200);
  struct {
    uint64_t to, expect;
  } cases[] = {{5000 * 176400ull / 1000, 882000}, {1234567, 1234564}, {0, 0}, {7 * 176400 + 2, 7 * 176400}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_TRUE(snd_channel_set_position(h, c.to));
    auto t0 = std::chrono::steady_clock::now();
    uint64_t p = snd_channel_get_position(h);
    EXPECT_LE(std::fabs(static_cast<double>(p) - static_cast<double>(c.expect)), BYTES_PER_MS);
    EXPECT_EQ(p % 4, 0u);
    sleep_ms(300);
    double moved = (snd_channel_get_position(h) - static_cast<double>(c.expect)) / BYTES_PER_MS;
    // Against the time that really passed: a loaded machine oversleeps.
    double passed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NEAR(moved, passed, 50);
  }
  // Beyond the end: refused, the position stays where it was.
  uint64_t before = snd_channel_get_position(h);
  EXPECT_FALSE(snd_channel_set_position(h, snd_channel_get_length(h) + 4));
  EXPECT_LT(snd_channel_get_position(h) - before, 50 * BYTES_PER_MS);
}

TEST(SoundLayer, EndOfStreamCallbackRunsOnceOnTheLayersThread) {
  std::string dir = scratch_dir("sound_end");
  std::string ogg = make_ogg(dir, "short.ogg", 0.5);
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> channel{0};
    char thread_name[32] = {};
  } seen;
  auto proc = [](SndHandle, SndHandle channel, uint32_t, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->channel = channel;
    pthread_getname_np(pthread_self(), s->thread_name, sizeof s->thread_name);
    s->calls++;
  };
  ASSERT_NE(snd_channel_set_sync(h, SND_SYNC_END, 0, proc, &seen), 0u);
  EXPECT_EQ(snd_channel_set_sync(h, 99, 0, proc, &seen), 0u);
  auto t0 = Clock::now();
  ASSERT_TRUE(snd_channel_play(h, true));
  while (seen.calls == 0 && ms_since(t0) < 3000) sleep_ms(5);
  double at = ms_since(t0);
  ASSERT_EQ(seen.calls, 1);
  EXPECT_NEAR(at, 500, 80);
  EXPECT_EQ(seen.channel, h);
  // The layer's worker, not the device's thread nor the caller's.
  EXPECT_STREQ(seen.thread_name, "snd-worker");
  EXPECT_EQ(snd_channel_is_active(h), SND_STOPPED);
  EXPECT_EQ(snd_channel_get_position(h), snd_channel_get_length(h));
  sleep_ms(200);
  EXPECT_EQ(seen.calls, 1);
  // Played again after its end, it starts from 0 and ends once more.
  ASSERT_TRUE(snd_channel_play(h, true));
  EXPECT_LT(snd_channel_get_position(h), 20 * BYTES_PER_MS);
  while (seen.calls == 1 && ms_since(t0) < 5000) sleep_ms(5);
  EXPECT_EQ(seen.calls, 2);
}

TEST(SoundLayer, StreamsFromMemoryAndRefusals) {
  std::string dir = scratch_dir("sound_sources");
  std::string ogg = make_ogg(dir, "ok.ogg", 1);
  std::string mono = make_ogg(dir, "mono.ogg", 1, 22050, 1);
  write_text(dir + "/noise.ogg", std::string(5000, 'x'));
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(sys_read_file(ogg, bytes));
  SndHandle file = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  SndHandle mem = snd_stream_create_file(true, bytes.data(), 0, bytes.size(), 0);
  ASSERT_NE(file, 0u);
  ASSERT_NE(mem, 0u);
  EXPECT_EQ(snd_channel_get_length(mem), snd_channel_get_length(file));
  EXPECT_EQ(snd_stream_create_file(false, mono.c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(snd_stream_create_file(false, (dir + "/none.ogg").c_str(), 0, 0, 0), 0u);
  EXPECT_EQ(snd_stream_create_file(false, (dir + "/noise.ogg").c_str(), 0, 0, 0), 0u);
  std::string log = session.log();
  EXPECT_NE(log.find("mono.ogg refused: 22050 Hz, 1 channel(s); only 44100 Hz stereo is played"), std::string::npos)
      << log;
  EXPECT_NE(log.find("cannot open " + dir + "/none.ogg"), std::string::npos) << log;
  EXPECT_NE(log.find("noise.ogg is not an Ogg Vorbis stream"), std::string::npos) << log;
  // A freed handle names nothing, even once its slot is taken again.
  EXPECT_TRUE(snd_stream_free(file));
  EXPECT_FALSE(snd_stream_free(file));
  SndHandle again = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  EXPECT_NE(again, file);
  EXPECT_EQ(snd_channel_get_position(file), SND_POSITION_ERROR);
  EXPECT_EQ(snd_channel_is_active(file), SND_STOPPED);
  EXPECT_FALSE(snd_channel_play(file, true));
}

TEST(SoundLayer, StartFailuresAreTheLayersOwn) {
  std::string dir = scratch_dir("sound_fail");
  {
    LayerSession session(dir);
    ASSERT_TRUE(session.ok);
    EXPECT_FALSE(snd_init(0, SND_RATE, 0, nullptr)) << "a second start";
  }
  EXPECT_FALSE(snd_init(99, SND_RATE, 0, nullptr)) << "no such device";
  EXPECT_FALSE(snd_init(0, 48000, 0, nullptr)) << "a rate the layer does not play";
  EXPECT_FALSE(snd_running());
  EXPECT_FALSE(snd_stop());
  EXPECT_EQ(snd_stream_create_file(false, "x.ogg", 0, 0, 0), 0u);
}

// A driver that is paced by SDL and writes what it gets: the position follows
// what the device has taken, and what it took is the stream's sound.
TEST(SoundLayer, DiskDriverGetsTheMixAndPacesThePosition) {
  std::string dir = scratch_dir("sound_disk");
  std::string ogg = make_ogg(dir, "d.ogg", 4);
  std::string raw = dir + "/out.raw";
  {
    LayerSession session(dir, "disk", raw.c_str());
    ASSERT_TRUE(session.ok);
    ASSERT_FALSE(snd_silent());
    SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
    ASSERT_TRUE(snd_channel_play(h, true));
    sleep_ms(100);
    double worst = track_wall_clock(h, 2);
    // SDL paces this driver with sleeps: looser than a clock, but close.
    EXPECT_LE(worst, 100.0);
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(sys_read_file(raw, bytes));
  EXPECT_GT(bytes.size(), 2 * 176400u);
  int peak = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8)));
  EXPECT_GT(peak, 8000) << "the sine is in the output";
}

// Where SDL has no output to give, the layer keeps time on its own.
TEST(SoundLayer, SilentDeviceKeepsRealTime) {
  struct {
    const char* what;
    const char* driver;
    const char* disk_file;
    double seconds;
  } cases[] = {{"no such driver", "no-such-driver", nullptr, 3},
               {"device that cannot be opened", "disk", "/nonexistent/folder/out.raw", 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = scratch_dir("sound_silent");
    std::string ogg = make_ogg(dir, "s.ogg", 5);
    LayerSession session(dir, c.driver, c.disk_file);
    ASSERT_TRUE(session.ok);
    EXPECT_TRUE(snd_silent());
    SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
    ASSERT_TRUE(snd_channel_play(h, true));
    double worst = track_wall_clock(h, c.seconds);
    std::printf("silent device (%s): largest difference over %.0f s: %.1f ms\n", c.what, c.seconds, worst);
    EXPECT_LE(worst, 30.0);
    // Stopping the output holds the position; starting it again goes on.
    ASSERT_TRUE(snd_stop());
    EXPECT_EQ(snd_channel_is_active(h), SND_PAUSED);
    uint64_t held = snd_channel_get_position(h);
    sleep_ms(200);
    // At most what the device took last may still be heard; not 200 ms.
    EXPECT_LE(snd_channel_get_position(h) - held, 50 * BYTES_PER_MS);
    ASSERT_TRUE(snd_start());
    sleep_ms(200);
    EXPECT_GT(snd_channel_get_position(h) - held, 150 * BYTES_PER_MS);
    EXPECT_NE(session.log().find("no sound output: playing on the silent device, in real time"), std::string::npos);
  }
}

// One thread replaces the music stream over and over (as the end-of-stream
// routine does, and as the music itself does here every 0.3 s) while another
// reads the position and seeks, as the frame loop does.
TEST(SoundLayer, ReplacingTheStreamWhileReadingAndSeekingIsSafe) {
  std::string dir = scratch_dir("sound_stress");
  std::string ogg = make_ogg(dir, "tiny.ogg", 0.3);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(sound_start(0, nullptr), 0);
  ASSERT_EQ(music_add(ogg.c_str()), 0);
  ASSERT_TRUE(music_play(0));
  const uint32_t length = static_cast<uint32_t>(0.3 * 176400);
  std::atomic<bool> stop{false};
  std::atomic<int> replaced{0}, reads{0}, seeks{0}, bad{0};
  std::thread replacer([&] {
    while (!stop) {
      if (music_play(0)) replaced++;
      sleep_ms(1);
    }
  });
  std::thread reader([&] {
    uint32_t seed = 1;
    while (!stop) {
      uint32_t p = music_position();
      if (p > length) bad++;
      reads++;
      seed = seed * 1103515245u + 12345u;
      // What music_seek does, with its result counted.
      if (snd_channel_set_position(music_stream(), (seed >> 8) % length)) seeks++;
    }
  });
  sleep_ms(3000);
  stop = true;
  replacer.join();
  reader.join();
  std::printf("stress: %d replacements, %d position reads, %d seeks done\n", replaced.load(), reads.load(),
              seeks.load());
  EXPECT_GT(replaced, 20);
  EXPECT_GT(reads, 1000);
  EXPECT_GT(seeks, 20);
  EXPECT_EQ(bad, 0);
  // Left alone, the music goes on: it restarts at its end on the layer's thread.
  uint32_t before = music_stream();
  sleep_ms(700);
  EXPECT_NE(music_stream(), before);
  EXPECT_EQ(music_current(), 0);
  sound_stop();
  EXPECT_EQ(music_position(), 0u);
}

} // namespace
