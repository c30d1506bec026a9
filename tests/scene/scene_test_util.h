// Helpers of the scene tests: the debug log captured into a file, chunk
// bytes made by hand, and the offsets of the chunks in a written file.
#pragma once
#include "platform/platform.h"
#include "scene/scene.h"
#include "support/test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Sends the debug log to a file of its own (test processes run side by side)
// for the lifetime of the object.
class LogCapture {
public:
  LogCapture() {
    char name[] = "/tmp/scene-log-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    sys_log_to(path_);
  }
  ~LogCapture() {
    sys_log_to("");
    std::remove(path_.c_str());
  }
  std::string text() const {
    sys_log_flush();
    return read_text(path_);
  }

private:
  std::string path_;
};

inline size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

inline void put_i32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

inline void patch_i32(std::vector<uint8_t>& f, size_t at, int32_t v) {
  for (int i = 0; i < 4; i++) f[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// One chunk: tag, header and payload as given.
inline std::vector<uint8_t> chunk_bytes(uint8_t type, uint8_t id, int32_t count, int32_t size, int32_t packed,
                                        int32_t index, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> c = {'F', '!', type, id};
  put_i32(c, count);
  put_i32(c, size);
  put_i32(c, packed);
  put_i32(c, index);
  c.insert(c.end(), payload.begin(), payload.end());
  return c;
}
inline std::vector<uint8_t> i32_payload(int32_t v) {
  std::vector<uint8_t> p;
  put_i32(p, v);
  return p;
}

struct ChunkAt {
  size_t off;
  uint8_t type, id;
  int32_t count, size, packed, index;
};

// The chunks of a file the writer made (back to back, no padding).
inline std::vector<ChunkAt> walk_chunks(const std::vector<uint8_t>& f) {
  std::vector<ChunkAt> out;
  size_t p = 0;
  auto rd = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
  };
  while (p + 20 <= f.size() && f[p] == 'F' && f[p + 1] == '!') {
    ChunkAt c{p, f[p + 2], f[p + 3], rd(p + 4), rd(p + 8), rd(p + 12), rd(p + 16)};
    out.push_back(c);
    p += 20 + static_cast<size_t>(c.packed ? c.packed : c.size);
  }
  return out;
}

inline ChunkAt find_chunk(const std::vector<uint8_t>& f, uint8_t id, int32_t index = 0) {
  for (const ChunkAt& c : walk_chunks(f))
    if (c.id == id && c.index == index) return c;
  return ChunkAt{static_cast<size_t>(-1), 0, 0, 0, 0, 0, 0};
}

// A small sound scene: two materials, two objects with a triangle each,
// two-key camera tracks, light 0 on. Name "small".
void build_small_scene(VTL_SCENE& s);
