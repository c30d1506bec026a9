// The writers: WAV layout, Ogg Vorbis that decodes back and repeats byte for byte.
#include "synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the audio writers by reading back what they wrote to the temp directory. The WAV case
// compares header fields and samples at fixed byte offsets; the Ogg case encodes one signal twice,
// compares the files byte for byte, then decodes one and measures each channel's level.
std::vector<unsigned char> read_file(const std::string& path) {
  // A file that does not open gives an empty vector, which the callers' size assertions stop
  // before any byte is indexed.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Returns interleaved 16-bit samples, left first. The channels differ in pitch and level, so
// swapped or merged channels would fail the level checks.
std::vector<int16_t> tone(double seconds) {
  MusAudio a;
  const size_t n = static_cast<size_t>(seconds * MUS_RATE);
  for (size_t i = 0; i < n; ++i) {
    a.left.push_back(0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 440.0 * i / MUS_RATE)));
    a.right.push_back(0.25f * static_cast<float>(std::sin(2 * 3.14159265358979 * 660.0 * i / MUS_RATE)));
  }
  return mus_dither16(a, 1);
}

}  // namespace

TEST(MusicFiles, WavHeaderAndSamples) {
  const std::string path = testing::TempDir() + "music_test.wav";
  const std::vector<int16_t> pcm = {0, 1, -1, 32767, -32768, 1234};
  ASSERT_TRUE(mus_write_wav(path, pcm, 2, MUS_RATE));
  const auto b = read_file(path);
  // A 44-byte header plus six samples of two bytes each.
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(b[22], 2);                           // channels
  EXPECT_EQ(b[24] | (b[25] << 8), MUS_RATE & 0xFFFF);
  EXPECT_EQ(b[34], 16);                          // bits
  EXPECT_EQ(b[40], 12);                          // data bytes
  // Sample 3 starts at 44 + 3 * 2 = 50, low byte first; the two extremes show that full scale
  // neither wraps nor clips.
  EXPECT_EQ(static_cast<int16_t>(b[50] | (b[51] << 8)), 32767);
  EXPECT_EQ(static_cast<int16_t>(b[52] | (b[53] << 8)), -32768);
  std::remove(path.c_str());
}

TEST(MusicFiles, OggRepeatsAndDecodes) {
  const std::string a = testing::TempDir() + "music_test_a.ogg", b = testing::TempDir() + "music_test_b.ogg";
  const auto pcm = tone(2.0);
  ASSERT_TRUE(mus_write_ogg(a, pcm, 2, MUS_RATE, 0.5f, 0x534F4C53));
  ASSERT_TRUE(mus_write_ogg(b, pcm, 2, MUS_RATE, 0.5f, 0x534F4C53));
  const auto fa = read_file(a), fb = read_file(b);
  ASSERT_GT(fa.size(), 1000u);
  EXPECT_EQ(fa, fb);
  // The stream serial is the one asked for (bytes 14..17 of the first page).
  EXPECT_EQ(fa[14] | (fa[15] << 8) | (fa[16] << 16) | (static_cast<uint32_t>(fa[17]) << 24), 0x534F4C53u);
  MusAudio d;
  ASSERT_TRUE(mus_read_ogg(a, d));
  EXPECT_EQ(d.rate, MUS_RATE);
  // pcm holds two values per frame, and the decoded length must match exactly, without padding
  // from the codec's blocks.
  EXPECT_EQ(d.frames(), pcm.size() / 2);
  // Both channels come back at their levels, within what lossy coding moves.
  double l = 0, r = 0;
  for (size_t i = 0; i < d.frames(); ++i) {
    l += d.left[i] * d.left[i];
    r += d.right[i] * d.right[i];
  }
  // A sine's RMS is its amplitude over the square root of 2, so about 0.354 on the left and 0.177
  // on the right.
  EXPECT_NEAR(std::sqrt(l / d.frames()), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(std::sqrt(r / d.frames()), 0.25 / std::sqrt(2.0), 0.01);
  std::remove(a.c_str());
  std::remove(b.c_str());
  EXPECT_FALSE(mus_read_ogg(a, d));  // gone: refused with a log line
}
