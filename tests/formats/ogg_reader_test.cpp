// The formats' Ogg Vorbis reader, in a program linked with the formats
// alone (no engine, no GL, no window layer).
#include "formats/ogg_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Exercises OggReader on real Vorbis streams: each test has sox write a sine into a per-process
// scratch directory, loads it as bytes, then opens those bytes from memory or from inside a larger
// file. Decoding goes through one loop that gathers 16-bit samples until a read returns zero or
// less, so tests can compare whole outputs. The directory's path depends only on the process id,
// so tests in one process share it, and each removes it as its last step.
std::string scratch_dir() {
  std::string dir = (std::filesystem::temp_directory_path() / ("solstara-formats-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  return dir;
}

// A sine written by sox.
std::string make_ogg(const std::string& dir, const std::string& name, double seconds, int rate = 44100,
                     int channels = 2) {
  std::string path = dir + "/" + name;
  std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + path +
                    " synth " + std::to_string(seconds) + " sine 440 2>&1";
  // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function; after a sox
  // failure the path is still returned.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return path;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a caller reopens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// Every sample from the reader's position to its end; stops on an error.
std::vector<int16_t> decode_rest(OggReader& r, long* last = nullptr) {
  std::vector<int16_t> out;
  int16_t buf[4096];
  // The bound keeps a reader that never reports an end from hanging the test.
  for (int guard = 0; guard < 100000; guard++) {
    long n = r.read(buf, sizeof buf);
    // Stored before the break, so the caller sees the value that ended the loop: zero or negative.
    if (last) *last = n;
    if (n <= 0) break;
    // read counts bytes, so a full buffer of 8192 adds 4096 samples, left and right interleaved
    // when stereo.
    out.insert(out.end(), buf, buf + n / 2);
  }
  return out;
}

} // namespace

TEST(OggReader, ReadsARangeOfAFileAsItReadsMemory) {
  std::string dir = scratch_dir();
  std::vector<uint8_t> ogg = read_bytes(make_ogg(dir, "two.ogg", 2));
  ASSERT_GT(ogg.size(), 1000u);
  // The stream inside a larger file, between bytes that are no Ogg.
  std::vector<uint8_t> packed(1000, 'x');
  packed.insert(packed.end(), ogg.begin(), ogg.end());
  packed.insert(packed.end(), 500, 'y');
  write_bytes(dir + "/packed.bin", packed);

  OggReader from_file, from_memory;
  // The range starts after the 1000 'x' bytes and stops before the 'y' bytes.
  ASSERT_TRUE(from_file.open_file(std::fopen((dir + "/packed.bin").c_str(), "rb"), 1000, ogg.size()));
  ASSERT_TRUE(from_memory.open_memory(ogg.data(), ogg.size()));
  long rate = 0;
  int channels = 0;
  EXPECT_TRUE(from_file.links_are(44100, 2, rate, channels));
  EXPECT_EQ(from_file.total(), 88200);
  EXPECT_EQ(from_memory.total(), 88200);
  std::vector<int16_t> a = decode_rest(from_file), b = decode_rest(from_memory);
  EXPECT_EQ(a.size(), 88200u * 2);
  EXPECT_EQ(a, b);
  std::filesystem::remove_all(dir);
}

TEST(OggReader, SeeksToTheExactFrame) {
  std::string dir = scratch_dir();
  std::vector<uint8_t> ogg = read_bytes(make_ogg(dir, "seek.ogg", 2));
  OggReader whole, seeked;
  ASSERT_TRUE(whole.open_memory(ogg.data(), ogg.size()));
  ASSERT_TRUE(seeked.open_memory(ogg.data(), ogg.size()));
  std::vector<int16_t> all = decode_rest(whole);
  ASSERT_TRUE(seeked.seek(30001));
  std::vector<int16_t> rest = decode_rest(seeked);
  // seek counts stereo frames, the vectors count samples: 176400 - 60002 leaves 116398.
  ASSERT_EQ(rest.size(), all.size() - 30001 * 2);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + 30001 * 2));
  EXPECT_FALSE(seeked.seek(88201)); // past the end
  std::filesystem::remove_all(dir);
}

TEST(OggReader, RefusesOrEndsOnWhatItCannotPlay) {
  std::string dir = scratch_dir();
  std::vector<uint8_t> good = read_bytes(make_ogg(dir, "good.ogg", 1));
  std::vector<uint8_t> mono = read_bytes(make_ogg(dir, "mono.ogg", 1, 22050, 1));
  std::vector<uint8_t> noise(5000, 'x');
  std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> damaged = good;
  // XOR with a nonzero value changes every byte it touches.
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 200; i++) damaged[i] ^= 0x5a;

  OggReader none;
  EXPECT_FALSE(none.is_open());
  int16_t buf[64];
  // Negative, so it can't be mistaken for the zero of a normal end.
  EXPECT_LT(none.read(buf, sizeof buf), 0);
  EXPECT_FALSE(none.seek(0));

  OggReader r;
  EXPECT_FALSE(r.open_memory(noise.data(), noise.size()));
  EXPECT_FALSE(r.open_memory(nullptr, 10));
  EXPECT_FALSE(r.open_file(nullptr, 0, 10));

  // The same reader must still open a good stream after three refusals.
  ASSERT_TRUE(r.open_memory(mono.data(), mono.size()));
  long rate = 0;
  int channels = 0;
  // Even on a mismatch, the rate and channels found are handed back.
  EXPECT_FALSE(r.links_are(44100, 2, rate, channels));
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(channels, 1);

  // A stream cut short or damaged in the middle: the reader ends or says
  // so, with fewer samples than the whole, and never more.
  struct Case {
    const char* what;
    const std::vector<uint8_t>& bytes;
  } cases[] = {{"cut in half", cut}, {"damaged", damaged}};
  for (const Case& c : cases) {
    OggReader bad;
    if (!bad.open_memory(c.bytes.data(), c.bytes.size())) continue; // refused outright: fine too
    // Starts positive, so the check below also fails if decoding stops only at the loop's bound.
    long last = 1;
    std::vector<int16_t> got = decode_rest(bad, &last);
    EXPECT_LE(last, 0) << c.what;
    EXPECT_LE(got.size(), 44100u * 2) << c.what;
  }
  std::filesystem::remove_all(dir);
}
