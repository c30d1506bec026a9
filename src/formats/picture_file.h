// Pictures and sound to files: PNG and WAV.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// RGBA pixels, top row first, as a PNG file; false when it cannot be written.
bool picture_write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba);

// 16-bit PCM samples (channels interleaved) as a WAV file, written under a
// temporary name and renamed; false with the reason in error.
bool sound_write_wav(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate,
                     std::string& error);
