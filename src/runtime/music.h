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
void music_seek(uint32_t byte_position);
void sound_stop();
