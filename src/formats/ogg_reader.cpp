// The Ogg Vorbis reader over libvorbisfile, reading a byte range of a file
// or of memory through its callbacks.
#include "formats/ogg_reader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <sys/types.h>

namespace {
// Copies out the byte of a 16-bit 1 that lies first in memory: 1 on a little-endian host, 0 on a
// big-endian one.
bool host_big_endian() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}
} // namespace

// vorbisfile gets this object's address as its data source, so it must stay put while the stream
// is open. pos counts from base and runs from 0 to size.
struct OggReader::State {
  std::FILE* file = nullptr;
  const uint8_t* data = nullptr; // memory source
  uint64_t base = 0, size = 0, pos = 0;
  OggVorbis_File vf{};
  bool open = false;

  ~State() {
    // The decoder goes before its source. It has no close callback, so ov_clear leaves the file
    // for the next line to close.
    if (open) ov_clear(&vf);
    if (file) std::fclose(file);
  }

  static size_t read_cb(void* ptr, size_t size, size_t nmemb, void* ds) {
    auto* s = static_cast<State*>(ds);
    if (size == 0 || s->pos >= s->size) return 0;
    // Cut to what is left of the range, so bytes that follow it in the same file are not taken for
    // music.
    uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(size) * nmemb, s->size - s->pos);
    size_t got;
    if (s->data) {
      std::memcpy(ptr, s->data + s->pos, want);
      got = want;
    } else {
      // Seeking before each read makes pos the one position that counts, wherever the FILE stood
      // before.
      if (fseeko(s->file, static_cast<off_t>(s->base + s->pos), SEEK_SET) != 0) return 0;
      got = std::fread(ptr, 1, want, s->file);
    }
    s->pos += got;
    return got / size;
  }

  static int seek_cb(void* ds, ogg_int64_t offset, int whence) {
    auto* s = static_cast<State*>(ds);
    int64_t to;
    switch (whence) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = static_cast<int64_t>(s->pos) + offset; break;
    case SEEK_END: to = static_cast<int64_t>(s->size) + offset; break;
    default: return -1;
    }
    // A position equal to size is valid: vorbisfile seeks to the end to learn the length.
    if (to < 0 || static_cast<uint64_t>(to) > s->size) return -1;
    s->pos = static_cast<uint64_t>(to);
    return 0;
  }

  static long tell_cb(void* ds) { return static_cast<long>(static_cast<State*>(ds)->pos); }

  bool start() {
    static const ov_callbacks callbacks = {read_cb, seek_cb, nullptr, tell_cb};
    open = ov_open_callbacks(this, &vf, nullptr, 0, callbacks) == 0;
    return open;
  }
};

OggReader::OggReader() : s_(std::make_unique<State>()) {}
OggReader::~OggReader() = default;

bool OggReader::open_file(std::FILE* file, uint64_t base, uint64_t size) {
  s_ = std::make_unique<State>();
  // Stored before anything can fail, so State's destructor closes the file after a failed open as
  // well.
  s_->file = file;
  s_->base = base;
  s_->size = size;
  return file && s_->start();
}

bool OggReader::open_memory(const uint8_t* data, uint64_t size) {
  s_ = std::make_unique<State>();
  s_->data = data;
  s_->size = size;
  return data && s_->start();
}

bool OggReader::is_open() const { return s_->open; }

bool OggReader::links_are(long rate, int channels, long& other_rate, int& other_channels) const {
  if (!s_->open) return false;
  // A chained Ogg file holds several streams in a row, and each link may have its own format.
  for (long link = 0; link < ov_streams(&s_->vf); link++) {
    vorbis_info* vi = ov_info(&s_->vf, static_cast<int>(link));
    if (!vi || vi->rate != rate || vi->channels != channels) {
      other_rate = vi ? vi->rate : -1;
      other_channels = vi ? vi->channels : -1;
      return false;
    }
  }
  return true;
}

int64_t OggReader::total() const { return s_->open ? ov_pcm_total(&s_->vf, -1) : -1; }

bool OggReader::seek(int64_t frame) { return s_->open && ov_pcm_seek(&s_->vf, frame) == 0; }

long OggReader::read(void* out, int bytes) {
  if (!s_->open) return OV_EINVAL;
  int bitstream = 0;
  // The arguments after the byte order ask for 2-byte, signed samples; ov_read insists on
  // reporting the link, which is dropped here.
  return ov_read(&s_->vf, static_cast<char*>(out), bytes, host_big_endian() ? 1 : 0, 2, 1, &bitstream);
}
