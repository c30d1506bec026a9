// The decoders behind the texture loader module, usable without dlopen
// (tools, tests and fuzzing link them directly).
//
// Formats: TGA (24 and 32 bit, uncompressed and RLE, either origin) and DDS
// (DXT1, DXT3, DXT5 with their stored mip levels) are read by our own code;
// PNG, JPEG and BMP go through stb_image. Anything else is refused.
//
// Row order: with option TX_OPT_FLIP set to 1 (what the program sets, and the
// default) the first row of every level is the picture's top row. GL takes
// the first row of the data as texture row t = 0, and every quad of this
// program that shows a picture (layers, glyphs) puts t = 0 at its top edge,
// so pictures come out upright. With the option 0 the rows come bottom row
// first; compressed DDS levels cannot be reordered block-wise for every size,
// so they are then decoded to RGBA and flipped.
//
// DXT: when the options say GL takes that format, a DDS image comes back as
// kind TX_KIND_COMPRESSED with the GL internal format and every stored level
// as it is; otherwise its blocks are decoded to RGBA (kind TX_KIND_RGB,
// format 1, depth 32), every stored level likewise.
#pragma once
#include "TL/tl_api.h"
#include <cstddef>
#include <string>

// GL internal formats of S3TC data.
#define TX_GL_DXT1_RGB 0x83F0
#define TX_GL_DXT1_RGBA 0x83F1
#define TX_GL_DXT3 0x83F2
#define TX_GL_DXT5 0x83F3

// Largest width or height accepted from any file.
#define TX_MAX_DIMENSION 16384
// Largest decoded image for the size of its file: 16 MiB (a 2048 x 2048 RGBA
// picture) plus 8 bytes per byte of file, what DXT1 blocks expand to. Plain
// files always fit; it keeps a few header bytes of a compressed format from
// asking for a gigabyte before its data has been seen.
#define TX_DECODE_FREE_BYTES (16u << 20)
#define TX_DECODE_BYTES_PER_BYTE 8u

// Decodes an image held in memory. Null on failure, with the reason in error.
// Every read stays inside [data, data + size).
txBitmap* tl_decode(const uint8_t* data, size_t size, const char* name, std::string& error);
// Reads a file (a '\' in the name is taken as '/') and decodes it.
txBitmap* tl_load_file(const char* filename, std::string& error);
void tl_free(txBitmap** bitmap);
void tl_set_option(int32_t option, int32_t value);
void tl_reset_options();

// One 4x4 block to 16 RGBA pixels, row by row (for tests). glformat is one of
// the four TX_GL_ codes; DXT1 without alpha gives opaque black where DXT1 with
// alpha gives transparent black.
void tl_decode_dxt_block(int glformat, const uint8_t* block, uint8_t out_rgba[64]);
// One level of w x h pixels in blocks to RGBA rows, in the block order (the
// picture's top row first); out holds w * h * 4 bytes.
void tl_decode_dxt_level(int glformat, const uint8_t* blocks, int w, int h, uint8_t* out_rgba);
