// PNG, JPEG and BMP decoding for the texture loader: stb_image built into the
// module with its internal checks turned into refusals.
//
// stb_image checks some of its own invariants with assertions, and some of
// those hold only for well-formed files: a corrupt file could stop the whole
// program. Here a failed check abandons the decode, frees what the decoder had
// allocated for it, and reports the file as corrupt.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Size and channels from the header; is16 is set for 16-bit PNGs.
bool tl_stb_info(const uint8_t* data, size_t size, int& w, int& h, int& comp, bool& is16, std::string& error);

// Decodes to `want` channels (3 or 4), 8 bits each, first row at the top
// unless flip is set. The result is a malloc block: std::free it.
unsigned char* tl_stb_load(const uint8_t* data, size_t size, int want, bool flip, int& w, int& h,
                           std::string& error);
