// Layer sets: animated 2D quads from a text file, eased between keys and
// drawn in a 1024 x 768 screen with y up. Also the writer the content
// generators use.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h" // BlendCode, the values of ife_layer::blend

struct ife_keys {
  int32_t time;  // key time in layer-set time units
  float x, y;    // quad centre in the 1024 x 768 layer screen, y up
  uint8_t ease;  // 0 linear, 1 fast then slow, 2 slow then fast: the span from this key on
  float angle;   // degrees, counter-clockwise about the centre
  float width, height;
  float red, green, blue, alpha; // 0..255
};

struct ife_layer {
  char image[256]; // image name relative to the folder, or "RT" / "GLOW" (no image); at most 255 characters
  char aux1[256];  // kept, not used
  char aux2[256];  // kept, not used
  int32_t texture; // texture handle drawn on the quad
  int32_t keyCount;
  uint8_t blend;   // BlendCode; 5..255 keep the blend state in force
  ife_keys* keys;
};

struct ife_interface {
  int32_t layerCount;
  int32_t spare;     // second header value, kept, not used
  ife_layer* layers;
};

// Capacities of the layer and key arrays; a file beyond them is refused.
constexpr int32_t IFE_MAX_LAYERS = 1001;
constexpr int32_t IFE_MAX_KEYS = 10001;

// Loads a layer set: logs "[ife] load: " + fileName, reads the file and loads
// every image (except "RT" and "GLOW") with tm_load(directory + "/" + image, 1),
// clamped at the edges. A missing file or a format error stops the program
// with a message naming the file and line.
void ife_load(ife_interface& set, const char* fileName, const char* directory);

// The file format without GL and without stopping: fills out (textures all 0)
// or, on a format error, leaves it empty and puts the message, naming the file
// and line, into error. The arrays come from SYS_MemGet ("Interface layers",
// "Animation keys for interface"); ife_free gives them back. Key lines
// missing at the end of the file read as zeros; that is said once, naming
// the file and line, in warning when given, else in the debug log.
bool ife_parse(const std::string& text, const char* fileName, ife_interface& out, std::string& error,
               std::string* warning = nullptr);
void ife_free(ife_interface& set);

// The two reading steps of the format, for tests. ife_field: the n-th field
// (1-based) of a key line split at single spaces; empty, missing or
// non-numeric fields read as 0.
double ife_field(const std::string& line, int n);
// Pascal-style conversions: a strict decimal integer (false when the text is
// not one) and rounding to the nearest integer with halves to even.
bool ife_strict_int(const std::string& text, int32_t& value);
int64_t ife_round(double v);

// Draws the set at a layer-set time (see the renderer for the GL state left).
void ife_draw(const ife_interface& set, float time);
// Eases from `from` (fraction 0) to `to` (fraction 1); extended precision.
float ife_ease(int32_t type, long double fraction, float to, float from);

// Writes a layer set in the text format ife_load reads (with comment lines).
// False, with the reason in error, for a set the format cannot carry: a name
// that is longer than 255 characters, starts with "#", holds a line break
// or surrounding blanks; a count out of range; a number that is not finite.
std::string ife_format(const ife_interface& set, std::string* error = nullptr);
bool ife_write(const char* path, const ife_interface& set, std::string* error = nullptr);
