// The decoders behind the texture loader module, usable without dlopen
// (tools, tests and fuzzing link them directly).
#pragma once
#include "TL/tl_api.h"
#include <cstddef>
#include <string>

// Decodes an image held in memory. Null on failure, with the reason in error.
txBitmap* tl_decode(const uint8_t* data, size_t size, const char* name, std::string& error);
void tl_free(txBitmap** bitmap);
void tl_set_option(int32_t option, int32_t value);
void tl_reset_options();
