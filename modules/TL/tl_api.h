// The texture loader module's interface: the image record it hands out and the
// entry points the program resolves by name from modules/libTL.so.
#pragma once
#include <cstdint>

#define TX_MAX_LEVELS 13

// Kinds of decoded image.
#define TX_KIND_RGB 1        // uncompressed pixels, see format/depth
#define TX_KIND_COMPRESSED 5 // levels go to GL as they are, format is the GL internal format

struct txBitmap {
  int32_t kind;
  int32_t format;  // compressed: GL internal format; uncompressed: non-zero when RGBA
  int32_t pitch;   // bytes per row of level 0 (not read by the program)
  int32_t flags;   // not read by the program
  int32_t width;
  int32_t height;
  int32_t depth;   // bits per pixel of uncompressed data
  int32_t levels;  // stored mip levels
  char* name;      // the file name it came from (not read by the program)
  int32_t sizes[TX_MAX_LEVELS];
  uint8_t* images[TX_MAX_LEVELS];
};

// txOptions codes. The DXT ones tell whether GL takes that compressed format;
// when it does not, the loader decodes such blocks to RGBA itself.
#define TX_OPT_DXT1 0x83F0
#define TX_OPT_DXT3 0x83F2
#define TX_OPT_DXT5 0x83F3
// Option 3, row order. 1 (the default, and what the program sets): rows in the
// order GL reads them for this program, the first row being texture row
// t = 0, which the program's quads put at the top: the picture's top row
// comes first. 0: the picture's bottom row comes first.
#define TX_OPT_FLIP 3

extern "C" {
typedef int32_t (*txInit_t)(int32_t);
typedef txBitmap* (*txLoad_t)(const char* filename);
typedef void (*txFree_t)(txBitmap** bitmap);
typedef void (*txOptions_t)(int32_t option, int32_t value);
typedef const char* (*txGetResult_t)(void);
typedef int32_t (*txGetVersion_t)(void);
}

// The names the program resolves, in its order.
#define TX_NAMES                                                                             \
  X(txInit) X(txLoad) X(txFree) X(txOptions) X(txGetResult) X(txGetVersion) X(txGetDepth)      \
  X(txDup) X(tx24to32) X(tx24to8) X(txIntensity) X(txScale) X(txBGR2RGB) X(txGetImage)          \
  X(txGetImageSize) X(txSave)
