// The one Ogg Vorbis reader: the sound layer's streams and its probe, and
// capture's soundtrack all decode the music through it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

// What read returns besides a byte count: the end, a gap in the data (the
// next read goes on after it), and damaged data.
constexpr long OGG_READ_END = 0;
constexpr long OGG_READ_HOLE = -3;

class OggReader {
public:
  OggReader();
  ~OggReader();
  OggReader(const OggReader&) = delete;
  OggReader& operator=(const OggReader&) = delete;

  // A byte range of a file (from base, size bytes; the reader owns the file
  // from here on and closes it, whether the open succeeds or not) or of
  // memory (kept by the caller while the reader lives). False when the bytes
  // do not start an Ogg Vorbis stream.
  bool open_file(std::FILE* file, uint64_t base, uint64_t size);
  bool open_memory(const uint8_t* data, uint64_t size);
  bool is_open() const;

  // True when every link of the stream has this rate and channel count;
  // otherwise false with the first other link's figures (-1: unknown).
  bool links_are(long rate, int channels, long& other_rate, int& other_channels) const;
  // The length in frames, or below 0 when the stream cannot tell it (not
  // seekable).
  int64_t total() const;
  // Moves to frame; false when the stream cannot go there.
  bool seek(int64_t frame);
  // Decodes 16-bit signed samples, channels interleaved, in the host's byte
  // order, at most bytes of them: the bytes written, OGG_READ_END,
  // OGG_READ_HOLE or another negative number for damaged data.
  long read(void* out, int bytes);

private:
  struct State;
  std::unique_ptr<State> s_;
};
