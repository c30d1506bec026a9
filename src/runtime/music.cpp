// Music and sound over the sound layer: a table of music sources and one
// stream that starts again from its beginning each time it ends.
#include "runtime/music.h"

#include "platform/platform.h"
#include "platform/sound.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

uint32_t (*sound_layer_version)() = snd_version;

namespace {

constexpr int32_t MUSIC_TABLE_SIZE = 32;

// The music's state. The table, the count and the replacement of the stream
// are guarded by mutex: music play runs on the main thread and, at every end
// of the music, on the sound layer's thread. The handle and the current index
// are atomics because the main thread reads them every frame without the
// lock. Lock order: this mutex before any of the sound layer's (it is held
// across calls into the layer; the layer calls back here holding none).
struct Music {
  std::mutex mutex;
  bassEntry table[MUSIC_TABLE_SIZE] = {};
  int32_t count = -1; // index of the last entry added
  std::atomic<int32_t> current{-1};
  std::atomic<SndHandle> stream{0};
  std::atomic<bool> sound_disabled{false};
};
Music g;

void clear_table_locked() {
  for (auto& e : g.table) {
    if (!e.fromMemory) SYS_MemFree(&e.source);
    e = bassEntry{};
  }
  g.count = -1;
  g.current = -1;
}

// Called by the sound layer on its own thread when the music has played to
// its end: plays the current entry again from its start.
void end_of_stream(SndHandle, SndHandle, uint32_t, void*) { music_play(g.current.load()); }

} // namespace

int32_t sound_start(uint16_t device, void* window) {
  std::lock_guard<std::mutex> lock(g.mutex);
  clear_table_locked();
  g.sound_disabled = false;
  if (sound_layer_version() != SOUND_VERSION_EXPECTED) {
    g.sound_disabled = true;
    return 1;
  }
  // 44100 Hz output; flags value 2 as the music was always started with (the
  // layer mixes stereo whatever the flags say).
  if (!snd_init(device, 44100, 2, window)) {
    g.sound_disabled = true;
    return 2;
  }
  snd_start();
  return 0;
}

int32_t music_add(const char* filename) {
  if (g.sound_disabled || !filename) return -1;
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.count + 1 >= MUSIC_TABLE_SIZE) {
    sys_log(std::string("[music] music table full (") + std::to_string(MUSIC_TABLE_SIZE) + " entries), " +
            filename + " not added");
    return -1;
  }
  size_t n = std::strlen(filename) + 1;
  auto* copy = static_cast<char*>(SYS_MemGet(n, "Music file name"));
  if (!copy) return -1;
  std::memcpy(copy, filename, n);
  g.count++;
  g.table[g.count] = bassEntry{false, copy, 0, 0};
  return g.count;
}

bool music_play(int32_t index) {
  if (g.sound_disabled) return false;
  std::lock_guard<std::mutex> lock(g.mutex);
  if (index < 0 || index > g.count) return false;
  SndHandle old = g.stream.load();
  if (snd_channel_is_active(old) > 0) snd_stop();
  // A stream that stopped at its end is freed as well: otherwise every
  // restart would leave one open file and decoder behind.
  if (old) snd_stream_free(old);
  snd_start();
  const bassEntry& e = g.table[index];
  SndHandle h = snd_stream_create_file(e.fromMemory, e.source, 0, e.length, 0);
  g.stream = h;
  if (!h) return false;
  snd_channel_set_sync(h, SND_SYNC_END, 0, end_of_stream, nullptr);
  snd_channel_play(h, true);
  g.current = index;
  return true;
}

bool music_play_silence(uint32_t ms) {
  if (g.sound_disabled) return false;
  std::lock_guard<std::mutex> lock(g.mutex);
  SndHandle old = g.stream.load();
  if (old) snd_stream_free(old);
  snd_start();
  SndHandle h = snd_stream_create_silence(static_cast<uint64_t>(ms) * SND_RATE / 1000);
  g.stream = h;
  if (!h) return false;
  // No entry of the table: at its end the clock stays there.
  snd_channel_play(h, true);
  return true;
}

uint32_t music_position() {
  if (g.sound_disabled) return 0;
  uint64_t p = snd_channel_get_position(g.stream.load());
  // No stream (none yet, or one being replaced at the end of the music): 0,
  // the position the new stream starts from.
  if (p == SND_POSITION_ERROR) return 0;
  return p > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(p);
}

void music_seek(uint32_t byte_position) {
  if (g.sound_disabled) return;
  snd_channel_set_position(g.stream.load(), byte_position);
}

void sound_stop() {
  if (g.sound_disabled) return;
  snd_stop();
  snd_free();
  g.stream = 0;
}

uint32_t music_stream() { return g.stream.load(); }
int32_t music_current() { return g.current.load(); }
