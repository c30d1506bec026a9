// Music and sound on the sound layer, headless on SDL's dummy driver.
#include "runtime/music.h"
#include "runtime/clock.h"

#include "platform/platform.h"
#include "platform/sound.h"
#include "support/sound_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string make_ogg(const std::string& dir, const std::string& name, double seconds) {
  std::string path = dir + "/" + name;
  std::string cmd = "sox -q -n -r 44100 -c 2 " + path + " synth " + std::to_string(seconds) + " sine 330 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path;
}

uint32_t wrong_version() { return (1u << 16) | 5u; }

struct DummyDriver : testing::Test {
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override {
    sound_stop();
    sound_layer_version = snd_version;
  }
};

TEST_F(DummyDriver, StartChecksTheLayerVersion) {
  sound_layer_version = wrong_version;
  EXPECT_EQ(sound_start(0, nullptr), 1);
  EXPECT_FALSE(snd_running());
  // Disabled: nothing is added or played, and stop does nothing.
  EXPECT_EQ(music_add("data/music.ogg"), -1);
  EXPECT_FALSE(music_play(0));
  sound_stop();
  EXPECT_EQ(music_position(), 0u);

  sound_layer_version = snd_version;
  EXPECT_EQ(snd_version(), SOUND_VERSION_EXPECTED);
  EXPECT_EQ(sound_start(0, nullptr), 0);
  EXPECT_TRUE(snd_running());
  // A layer that cannot start on the device: 2.
  sound_stop();
  EXPECT_EQ(sound_start(77, nullptr), 2);
  EXPECT_FALSE(snd_running());
}

TEST_F(DummyDriver, TableHoldsThirtyTwoEntries) {
  std::string dir = scratch_dir("music_table");
  std::string ogg = make_ogg(dir, "a.ogg", 1);
  ASSERT_EQ(sound_start(0, nullptr), 0);
  EXPECT_EQ(music_add(ogg.c_str()), 0);
  EXPECT_FALSE(music_play(1)) << "only entry 0 exists";
  EXPECT_FALSE(music_play(-1));
  for (int i = 1; i < 32; i++) EXPECT_EQ(music_add(ogg.c_str()), i);
  std::string log_path = dir + "/debug.log";
  sys_log_to(log_path);
  EXPECT_EQ(music_add("one-too-many.ogg"), -1);
  sys_log_to("");
  EXPECT_NE(read_text(log_path).find("[music] music table full (32 entries), one-too-many.ogg not added"),
            std::string::npos);
  EXPECT_TRUE(music_play(31));
  EXPECT_EQ(music_current(), 31);
  // The entry holds its own copy of the name.
  std::string name = make_ogg(dir, "b.ogg", 1);
  sound_stop();
  ASSERT_EQ(sound_start(0, nullptr), 0);
  ASSERT_EQ(music_add(name.c_str()), 0);
  name.assign(name.size(), 'x');
  EXPECT_TRUE(music_play(0));
}

TEST_F(DummyDriver, MissingMusicFileMeansNoMusic) {
  ASSERT_EQ(sound_start(0, nullptr), 0);
  ASSERT_EQ(music_add("data/no-such-music.ogg"), 0);
  EXPECT_FALSE(music_play(0));
  EXPECT_EQ(music_stream(), 0u);
  EXPECT_EQ(music_position(), 0u);
  music_seek(176400); // nothing to seek in
  EXPECT_EQ(music_position(), 0u);
}

// The music plays to its end and starts again from 0 on the layer's thread;
// the music clock of the frame loop starts again with it.
TEST_F(DummyDriver, MusicRestartsAtItsEnd) {
  std::string dir = scratch_dir("music_restart");
  std::string ogg = make_ogg(dir, "loop.ogg", 1);
  TestSoundClock clock;
  ASSERT_EQ(sound_start(0, nullptr), 0);
  ASSERT_EQ(music_add(ogg.c_str()), 0);
  ASSERT_TRUE(music_play(0));
  uint32_t first = music_stream();
  clock.play(990, first);
  EXPECT_EQ(clock_from_position(music_position()), 990u);
  EXPECT_EQ(music_stream(), first);
  clock.play(20, first);
  ASSERT_TRUE(wait_until([&] { return music_stream() != first && music_stream() != 0; }));
  EXPECT_EQ(music_current(), 0);
  EXPECT_EQ(music_position(), 0u) << "the new stream starts from 0";
  // The new stream plays on from where it started.
  clock.play(250, music_stream());
  EXPECT_EQ(clock_from_position(music_position()), 250u);
}

} // namespace
