// Music and sound: one music stream played from a file, restarted at its end.
#pragma once
#include <cstdint>

struct bassEntry {
  bool fromMemory;
  char* source;
  uint32_t handle;
  uint32_t length;
};

// 0 started, 1 wrong sound layer version, 2 the sound layer could not start.
int32_t sound_start(uint16_t device, void* window);
// Index of the new entry (0 for the first), or -1 when the table is full.
int32_t music_add(const char* filename);
bool music_play(int32_t index);
// Byte position of the decoded stream (44100 Hz, 16-bit, stereo).
uint32_t music_position();
// Without music to play: a stream of ms of silence takes its place, so the
// music clock keeps real time and seeks and pauses work as with music.
bool music_play_silence(uint32_t ms);
void music_seek(uint32_t byte_position);
void sound_stop();

// The sound layer version sound_start accepts: 5 in the high 16 bits, 1 in the
// low 16 bits.
constexpr uint32_t SOUND_VERSION_EXPECTED = (5u << 16) | 1u;
// What sound_start asks for the layer's version (snd_version; tests replace it).
extern uint32_t (*sound_layer_version)();
// The music stream handle of the sound layer (0: none) and the entry playing
// (-1: none), for tests and diagnostics.
uint32_t music_stream();
int32_t music_current();
