// The sound layer, headless: SDL's dummy driver (which consumes sound at its
// own pace without a card) and the silent device the layer falls back to.
#include "platform/sound.h"

#include "platform/platform.h"
#include "runtime/music.h"
#include "support/sound_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;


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

// The layer's clock in real time: for seconds, the position read at any
// moment is never ahead of the wall-clock time since play, and it moves.
// How far behind it falls depends on the machine's load (a starved decoder or
// device thread), so that is not held against it here; the exact pace is
// checked on a clock the test moves.
void follows_the_wall_clock(SndHandle h, double seconds) {
  auto before0 = Clock::now();
  uint64_t p0 = snd_channel_get_position(h);
  uint64_t last = p0;
  double worst_ahead = -1e9, moved = 0;
  while (ms_since(before0) < seconds * 1000) {
    sleep_ms(20);
    uint64_t p = snd_channel_get_position(h);
    double most = ms_since(before0);
    ASSERT_GE(p, last) << "position ran backwards";
    last = p;
    moved = (p - p0) / SOUND_BYTES_PER_MS;
    worst_ahead = std::max(worst_ahead, moved - most);
    EXPECT_LE(moved, most + 1) << "ahead of the wall clock";
  }
  std::printf("  ahead at most %+.1f ms; moved %.0f ms in %.0f ms\n", worst_ahead, moved, ms_since(before0));
  EXPECT_GT(moved, 0) << "the position stood still";
}

// The outputs without a clock of their own: SDL's dummy driver, and the
// silent device the layer falls back to where SDL has no output to give.
struct PacedOutput {
  const char* what;
  const char* driver;
  const char* disk_file;
  bool silent;
};
const PacedOutput PACED_OUTPUTS[] = {{"dummy driver", "dummy", nullptr, false},
                                     {"silent device, no such driver", "no-such-driver", nullptr, true},
                                     {"silent device, output cannot be opened", "disk", "/nonexistent/folder/out.raw",
                                      true}};

// On the layer's clock the heard position is exactly the time played, frame
// for frame; a stopped output holds it and goes on from there when started.
TEST(SoundLayer, PacedOutputsPlayExactlyWhatTheClockMakesDue) {
  for (const auto& c : PACED_OUTPUTS) {
    SCOPED_TRACE(c.what);
    std::string dir = scratch_dir("sound_paced");
    std::string ogg = make_ogg(dir, "p.ogg", 5);
    TestSoundClock clock;
    LayerSession session(dir, c.driver, c.disk_file);
    ASSERT_TRUE(session.ok);
    EXPECT_EQ(snd_silent(), c.silent);
    SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(snd_channel_get_length(h), 5ull * 44100 * 4);
    ASSERT_TRUE(snd_channel_play(h, true));
    EXPECT_EQ(snd_channel_get_position(h), 0u);
    uint64_t played = 0;
    for (int ms : {10, 250, 1000, 335}) {
      clock.play(ms, h);
      played += static_cast<uint64_t>(ms * 441 / 10) * 4;
      EXPECT_EQ(snd_channel_get_position(h), played) << "after " << ms << " ms more";
    }
    EXPECT_EQ(snd_channel_is_active(h), SND_PLAYING);
    ASSERT_TRUE(snd_stop());
    EXPECT_EQ(snd_channel_is_active(h), SND_PAUSED);
    clock.move(2000);
    EXPECT_EQ(snd_channel_get_position(h), played) << "a stopped output holds the position";
    ASSERT_TRUE(snd_start());
    clock.play(200, h);
    EXPECT_EQ(snd_channel_get_position(h), played + 200 * 441 / 10 * 4);
    if (c.silent) {
      EXPECT_NE(session.log().find("no sound output: playing on the silent device, in real time"), std::string::npos);
    }
  }
}

// The same outputs on the monotonic clock the program uses.
TEST(SoundLayer, PacedOutputsKeepRealTime) {
  for (const auto& c : PACED_OUTPUTS) {
    SCOPED_TRACE(c.what);
    std::string dir = scratch_dir("sound_wall");
    std::string ogg = make_ogg(dir, "w.ogg", 5);
    LayerSession session(dir, c.driver, c.disk_file);
    ASSERT_TRUE(session.ok);
    SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
    ASSERT_TRUE(snd_channel_play(h, true));
    follows_the_wall_clock(h, 2);
  }
}

TEST(SoundLayer, SeeksLandWhereAskedAndPlayOnFromThere) {
  std::string dir = scratch_dir("sound_seek");
  std::string ogg = make_ogg(dir, "seek.ogg", 8);
  TestSoundClock clock;
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  ASSERT_TRUE(snd_channel_play(h, true));
  clock.play(200, h);
  struct {
    uint64_t to, expect;
  } cases[] = {{5000 * 176400ull / 1000, 882000}, {1234567, 1234564}, {0, 0}, {7 * 176400 + 2, 7 * 176400}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_TRUE(snd_channel_set_position(h, c.to));
    EXPECT_EQ(snd_channel_get_position(h), c.expect);
    clock.play(300, h);
    EXPECT_EQ(snd_channel_get_position(h), c.expect + 300 * 1764 / 10);
  }
  // Beyond the end: refused, the position stays where it was.
  uint64_t before = snd_channel_get_position(h);
  EXPECT_FALSE(snd_channel_set_position(h, snd_channel_get_length(h) + 4));
  EXPECT_EQ(snd_channel_get_position(h), before);
}

TEST(SoundLayer, EndOfStreamCallbackRunsOnceOnTheLayersThread) {
  std::string dir = scratch_dir("sound_end");
  std::string ogg = make_ogg(dir, "short.ogg", 0.5);
  TestSoundClock clock;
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
  ASSERT_TRUE(snd_channel_play(h, true));
  clock.play(499, h);
  EXPECT_EQ(seen.calls, 0) << "called before the end";
  EXPECT_EQ(snd_channel_is_active(h), SND_PLAYING);
  clock.play(2, h);
  ASSERT_TRUE(wait_until([&] { return seen.calls > 0; }));
  EXPECT_EQ(seen.channel, h);
  // The layer's worker, not the device's thread nor the caller's.
  EXPECT_STREQ(seen.thread_name, "snd-worker");
  EXPECT_EQ(snd_channel_is_active(h), SND_STOPPED);
  EXPECT_EQ(snd_channel_get_position(h), snd_channel_get_length(h));
  clock.play(200);
  EXPECT_EQ(seen.calls, 1);
  // Played again after its end, it starts from 0 and ends once more.
  ASSERT_TRUE(snd_channel_play(h, true));
  EXPECT_EQ(snd_channel_get_position(h), 0u);
  clock.play(100, h);
  EXPECT_EQ(snd_channel_get_position(h), 100 * 1764 / 10u);
  clock.play(450, h);
  EXPECT_TRUE(wait_until([&] { return seen.calls == 2; }));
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

// A driver that SDL paces and that writes what it gets: what it took is the
// stream's sound, and once it has had time to play it, the heard position is
// exactly where that sound ends in its output.
TEST(SoundLayer, DiskDriverGetsTheMixAndPacesThePosition) {
  std::string dir = scratch_dir("sound_disk");
  std::string ogg = make_ogg(dir, "d.ogg", 4);
  std::string raw = dir + "/out.raw";
  uint64_t heard = 0;
  {
    TestSoundClock clock;
    LayerSession session(dir, "disk", raw.c_str());
    ASSERT_TRUE(session.ok);
    ASSERT_FALSE(snd_silent());
    SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
    ASSERT_TRUE(snd_channel_play(h, true));
    // The device goes at SDL's pace; the layer's clock stands still, so the
    // position may only trail what the device took.
    uint64_t last = 0;
    ASSERT_TRUE(wait_until([&] {
      uint64_t p = snd_channel_get_position(h);
      EXPECT_GE(p, last);
      last = p;
      return p >= 176400;
    }));
    ASSERT_TRUE(snd_stop());
    clock.move(10000);
    heard = snd_channel_get_position(h);
    EXPECT_LT(heard, snd_channel_get_length(h));
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(sys_read_file(raw, bytes));
  auto sample = [&](size_t i) { return static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  size_t samples = bytes.size() / 2, first = samples, end = 0;
  int peak = 0;
  for (size_t i = 0; i < samples; i++) {
    if (sample(i) == 0) continue;
    first = std::min(first, i);
    end = i + 1;
    peak = std::max(peak, std::abs(static_cast<int>(sample(i))));
  }
  EXPECT_GT(peak, 8000) << "the sine is in the output";
  // Silence before play and after stop; the sine's first frame is 0.
  double written = (end - first) / 2.0;
  EXPECT_NEAR(written, heard / 4.0, 2.0) << "frames of sound written, against the position";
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
  // Until each has happened often enough, however slow the machine.
  wait_until([&] { return replaced > 20 && reads > 1000 && seeks > 20; }, 60000);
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
  EXPECT_TRUE(wait_until([&] { return music_stream() != before; }));
  EXPECT_EQ(music_current(), 0);
  sound_stop();
  EXPECT_EQ(music_position(), 0u);
}

} // namespace

// ---- Without threads (the page's mode) -------------------------------------

namespace {
// The layer without threads of its own for the life of the object.
struct Threadless {
  Threadless() { EXPECT_TRUE(snd_set_threadless(true)); }
  ~Threadless() { snd_set_threadless(false); }
};

// Stands in for the program's frame loop: calls snd_pump on a thread named
// "frame-loop" while it lives.
struct FrameLoop {
  std::atomic<bool> stop{false};
  std::thread t;
  FrameLoop() {
    t = std::thread([this] {
      pthread_setname_np(pthread_self(), "frame-loop");
      while (!stop) {
        snd_pump();
        sleep_ms(1);
      }
    });
  }
  ~FrameLoop() {
    stop = true;
    t.join();
  }
};

// Names of this process's threads that belong to the layer.
int layer_threads() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name = read_text(e.path().string() + "/comm");
    if (name.rfind("snd-", 0) == 0) n++;
  }
  return n;
}
} // namespace

TEST(SoundLayer, WithoutThreadsPacedOutputsPlayExactlyWhatTheClockMakesDue) {
  for (const auto& c : PACED_OUTPUTS) {
    SCOPED_TRACE(c.what);
    std::string dir = scratch_dir("sound_threadless");
    std::string ogg = make_ogg(dir, "p.ogg", 3);
    TestSoundClock clock;
    Threadless mode;
    LayerSession session(dir, c.driver, c.disk_file);
    ASSERT_TRUE(session.ok);
    EXPECT_TRUE(snd_threadless());
    EXPECT_EQ(snd_silent(), c.silent);
    EXPECT_EQ(layer_threads(), 0) << "a thread of the layer runs";
    FrameLoop loop;
    SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(snd_channel_play(h, true));
    uint64_t played = 0;
    for (int ms : {10, 250, 1000, 335}) {
      clock.play(ms, h);
      played += static_cast<uint64_t>(ms * 441 / 10) * 4;
      EXPECT_EQ(snd_channel_get_position(h), played) << "after " << ms << " ms more";
    }
    ASSERT_TRUE(snd_channel_set_position(h, 2 * 176400));
    clock.play(100, h);
    EXPECT_EQ(snd_channel_get_position(h), 2 * 176400 + 100 * 1764 / 10u);
  }
}

// The same stream mixed by the threads and without: the same samples, frame
// for frame (what the page's mix is compared with).
TEST(SoundLayer, WithoutThreadsTheMixIsTheSame) {
  std::string dir = scratch_dir("sound_mix_same");
  std::string ogg = dir + "/chord.ogg";
  std::string cmd = "sox -q -n -r 44100 -c 2 " + ogg + " synth 3 sine 440 sine 660 remix 1 2 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const uint64_t frames = 2 * 44100 + 17;
  std::vector<uint8_t> mixes[2];
  for (int threadless = 0; threadless < 2; threadless++) {
    SCOPED_TRACE(threadless ? "without threads" : "with threads");
    std::string raw = dir + "/mix" + std::to_string(threadless) + ".raw";
    {
      TestSoundClock clock;
      std::unique_ptr<Threadless> mode(threadless ? new Threadless : nullptr);
      LayerSession session(dir);
      ASSERT_TRUE(session.ok);
      std::unique_ptr<FrameLoop> loop(threadless ? new FrameLoop : nullptr);
      snd_record_mix(frames, raw);
      SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
      ASSERT_TRUE(snd_channel_play(h, true));
      clock.play(2300, h);
    }
    ASSERT_TRUE(sys_read_file(raw, mixes[threadless]));
    ASSERT_EQ(mixes[threadless].size(), frames * 4);
  }
  int peak = 0;
  for (size_t i = 0; i + 1 < mixes[0].size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(mixes[0][i] | mixes[0][i + 1] << 8))));
  EXPECT_GT(peak, 8000) << "the chord is in the mix";
  EXPECT_TRUE(mixes[0] == mixes[1]) << "the mixes differ";
}

TEST(SoundLayer, WithoutThreadsEndOfStreamCallbackRunsInThePump) {
  std::string dir = scratch_dir("sound_threadless_end");
  std::string ogg = make_ogg(dir, "short.ogg", 0.5);
  TestSoundClock clock;
  Threadless mode;
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  struct Seen {
    std::atomic<int> calls{0};
    char thread_name[32] = {};
    bool free_refused = false;
  } seen;
  auto proc = [](SndHandle, SndHandle, uint32_t, void* user) {
    auto* s = static_cast<Seen*>(user);
    pthread_getname_np(pthread_self(), s->thread_name, sizeof s->thread_name);
    s->free_refused = !snd_free();
    s->calls++;
  };
  ASSERT_NE(snd_channel_set_sync(h, SND_SYNC_END, 0, proc, &seen), 0u);
  FrameLoop loop;
  ASSERT_TRUE(snd_channel_play(h, true));
  clock.play(499, h);
  EXPECT_EQ(seen.calls, 0) << "called before the end";
  clock.play(2, h);
  ASSERT_TRUE(wait_until([&] { return seen.calls > 0; }));
  // The frame loop's pump, never the device's callback.
  EXPECT_STREQ(seen.thread_name, "frame-loop");
  EXPECT_TRUE(seen.free_refused) << "snd_free inside the callback";
  EXPECT_EQ(snd_channel_get_position(h), snd_channel_get_length(h));
}

// ---- Without threads, on an output filled ahead (the page's) ---------------

namespace {
// An output the test plays by hand: what was queued lands on its timeline at
// the frame asked for, a drop clears the timeline from there on, and heard
// moves only when the test says so. A bite queued before what was heard
// could not play whole: counted as late.
struct HandQueue {
  int64_t heard = 0;
  std::vector<int16_t> timeline; // stereo frames by output frame, zeros where nothing was queued
  int64_t end = 0;               // one past the last frame queued
  std::vector<int64_t> drops;
  std::vector<int64_t> ats; // each bite's first frame, in order
  int late = 0;
  SndQueueOutput output{this,
                        [](void*) { return true; },
                        [](void* u) { return static_cast<HandQueue*>(u)->heard; },
                        [](void* u, const int16_t* f, uint32_t n, int64_t at) {
                          auto* q = static_cast<HandQueue*>(u);
                          if (at < q->heard) q->late++;
                          q->ats.push_back(at);
                          if (q->timeline.size() < static_cast<size_t>(at + n) * 2) q->timeline.resize((at + n) * 2);
                          std::copy(f, f + n * 2, q->timeline.begin() + at * 2);
                          q->end = std::max(q->end, at + static_cast<int64_t>(n));
                        },
                        [](void* u, int64_t from) {
                          auto* q = static_cast<HandQueue*>(u);
                          q->drops.push_back(from);
                          if (q->timeline.size() > static_cast<size_t>(from) * 2) q->timeline.resize(from * 2);
                          q->end = std::min(q->end, from);
                        },
                        nullptr};
  HandQueue() { EXPECT_TRUE(snd_set_queue_output(&output)); }
  ~HandQueue() { snd_set_queue_output(nullptr); }
  // The frame loop: the listener hears ms more, then the loop pumps.
  void frame(double ms) {
    heard += static_cast<int64_t>(ms * 44.1);
    snd_pump();
  }
  int64_t ahead() const { return end - heard; }
};

int64_t frames_at(SndHandle h) { return static_cast<int64_t>(snd_channel_get_position(h) / 4); }

// The sound a stream makes from frame `from` on, decoded straight by sox
// (the same libvorbis; -D: no dither).
std::vector<int16_t> decoded(const std::string& ogg, int64_t from, int64_t frames) {
  std::vector<int16_t> out;
  std::string raw = ogg + ".raw";
  std::string cmd = "sox -q -D " + ogg + " -t raw -e signed -b 16 " + raw + " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(sys_read_file(raw, bytes));
  for (int64_t i = from * 2; i < (from + frames) * 2 && static_cast<size_t>(i * 2 + 1) < bytes.size(); i++)
    out.push_back(static_cast<int16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8));
  return out;
}
} // namespace

// Frames as slow as the page's on a software GL: the sound never runs dry,
// the position is what was heard frame for frame, and what the listener
// heard is the stream, whole and in order; its end is told when heard.
TEST(SoundLayer, QueuedOutputCoversSlowFramesAndThePositionIsWhatWasHeard) {
  std::string dir = scratch_dir("sound_queued");
  std::string ogg = dir + "/chord.ogg";
  std::string cmd = "sox -q -n -r 44100 -c 2 " + ogg + " synth 4 sine 440 sine 660 remix 1 2 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Threadless mode;
  HandQueue out;
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  EXPECT_EQ(layer_threads(), 0);
  SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  int ends = 0;
  ASSERT_NE(snd_channel_set_sync(h, SND_SYNC_END, 0, [](SndHandle, SndHandle, uint32_t, void* u) { ++*static_cast<int*>(u); },
                                 &ends),
            0u);
  ASSERT_TRUE(snd_channel_play(h, true));
  out.frame(0);
  ASSERT_GT(out.end, 0);
  // Where the stream's first frame plays: the first bite.
  int64_t first = out.ats.front();
  EXPECT_GE(first, out.heard) << "queued before what was heard";
  EXPECT_LE(first - out.heard, 44100 / 10) << "the music starts late";
  EXPECT_GE(out.ahead(), static_cast<int64_t>(SND_QUEUE_MIN_LEAD));
  EXPECT_EQ(frames_at(h), 0);
  // 60 fps, then one frame of 700 ms and frames of 400 ms.
  for (double ms : {16.7, 16.7, 700.0, 400.0, 400.0, 16.7, 400.0}) {
    out.heard += static_cast<int64_t>(ms * 44.1);
    EXPECT_GE(out.end, out.heard) << "ran dry in a frame of " << ms << " ms";
    EXPECT_EQ(frames_at(h), std::max<int64_t>(0, out.heard - first)) << "the position is not what was heard";
    snd_pump();
  }
  // Two frames' worth ahead of the slowest.
  EXPECT_GE(out.ahead(), 2 * 700 * 441 / 10);
  while (ends == 0 && out.heard < 10 * 44100) out.frame(400);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(out.late, 0);
  EXPECT_EQ(snd_channel_get_position(h), snd_channel_get_length(h));
  int64_t frames = static_cast<int64_t>(snd_channel_get_length(h) / 4);
  // The end is told in the frame loop that follows its being heard, not when it was mixed.
  EXPECT_GE(out.heard, first + frames);
  EXPECT_LT(out.heard, first + frames + 400 * 441 / 10 + 1);
  std::vector<int16_t> want = decoded(ogg, 0, frames);
  ASSERT_EQ(want.size(), static_cast<size_t>(frames) * 2);
  std::vector<int16_t> heard(out.timeline.begin() + first * 2, out.timeline.begin() + (first + frames) * 2);
  EXPECT_TRUE(heard == want) << "what was heard is not the stream";
}

// Frames slower than anything queued: the position waits in the silence and
// the music goes on from where it was (no frame of it lost); a seek and a
// stop drop what was queued beyond the heard point.
TEST(SoundLayer, QueuedOutputRunDrySeekAndStop) {
  std::string dir = scratch_dir("sound_queued_dry");
  std::string ogg = make_ogg(dir, "q.ogg", 8);
  Threadless mode;
  HandQueue out;
  LayerSession session(dir);
  ASSERT_TRUE(session.ok);
  SndHandle h = snd_stream_create_file(false, ogg.c_str(), 0, 0, 0);
  ASSERT_TRUE(snd_channel_play(h, true));
  out.frame(0);
  int64_t queued = out.end - out.ats.front();
  // A stall of 5 s: the queue runs dry and the position stops where it did.
  out.heard += 5 * 44100;
  EXPECT_EQ(frames_at(h), queued);
  size_t bites = out.ats.size();
  out.frame(0);
  EXPECT_EQ(frames_at(h), queued) << "the silence before the next bite is not music";
  ASSERT_GT(out.ats.size(), bites);
  int64_t next = out.ats[bites];
  // The next bite starts within a margin after the heard point, with the
  // frame after the last one heard.
  EXPECT_GE(next, out.heard);
  EXPECT_LE(next, out.heard + 44100 / 10);
  out.heard = next + 4410;
  EXPECT_EQ(frames_at(h), queued + 4410);
  std::vector<int16_t> want = decoded(ogg, queued, 4410);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), out.timeline.begin() + next * 2)) << "music lost at the restart";

  // A seek: what was queued from the heard point on is dropped, and the
  // stream plays from the new place a margin later.
  size_t drops = out.drops.size();
  ASSERT_TRUE(snd_channel_set_position(h, 6 * 176400));
  ASSERT_GT(out.drops.size(), drops);
  EXPECT_EQ(out.drops.back(), out.heard);
  EXPECT_EQ(frames_at(h), 6 * 44100);
  out.frame(0);
  out.frame(200);
  EXPECT_GT(frames_at(h), 6 * 44100);
  EXPECT_LE(frames_at(h), 6 * 44100 + 200 * 441 / 10);
  int64_t p = frames_at(h);
  out.frame(100);
  EXPECT_EQ(frames_at(h), p + 100 * 441 / 10);

  // A stop holds the position while the output's time goes on; nothing is
  // queued while stopped; a start goes on from the position.
  ASSERT_TRUE(snd_stop());
  p = frames_at(h);
  EXPECT_EQ(out.drops.back(), out.heard);
  int64_t end = out.end;
  out.frame(1000);
  out.frame(1000);
  EXPECT_EQ(out.end, end) << "queued while stopped";
  EXPECT_EQ(frames_at(h), p);
  ASSERT_TRUE(snd_start());
  out.frame(0);
  out.frame(300);
  EXPECT_GT(frames_at(h), p);
  EXPECT_LE(frames_at(h), p + 300 * 441 / 10);
  EXPECT_EQ(out.late, 0);
}
