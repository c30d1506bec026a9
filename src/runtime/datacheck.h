// The data folder checked with the real loaders' file halves (no GL, no
// exit): what `vantrel check`, the content tests and live reload share.
#pragma once
#include "assets/assets.h" // the loading table (data_assets)

#include <cstdint>
#include <string>
#include <vector>

struct DataProblem {
  std::string file; // relative to the data folder
  int line = 0;     // 1-based; 0 when the problem is not on one line
  std::string what;
};
std::string data_problem_text(const DataProblem& p);

// A scene needs at least `objects` objects because a part routine touches
// object objects - 1 by index.
struct DataObjectNeed {
  const char* scene; // base name, "part1.vtl"
  int32_t objects;
  const char* why;
};
const std::vector<DataObjectNeed>& data_object_needs();

// Characters the glyph set draws (and the blank and "_", which draw nothing).
bool data_glyph_allowed(char c);

// How an image is decoded (path to open, error on refusal). By default the
// texture loader module's entry point, as the demo loads; tools and tests
// that run without the module hand in the decoders directly.
extern bool (*data_decode_image)(const std::string& path, std::string& error);

// The single checks; each appends what it finds.
void data_check_timeline(const std::string& text, const std::string& name, std::vector<DataProblem>& out);
// A loaded scene: load report, object counts and the textures it names
// (names collected into textures when given).
void data_check_scene_file(const std::string& dir, const std::string& name, bool with_textures,
                           std::vector<DataProblem>& out, std::vector<std::string>* textures = nullptr);
void data_check_layers_file(const std::string& dir, const std::string& name, std::vector<DataProblem>& out,
                            std::vector<std::string>* images = nullptr);
void data_check_image_file(const std::string& dir, const std::string& name, std::vector<DataProblem>& out);
// The music decoded from start to end, and long enough for the timeline.
struct TTimeLine;
void data_check_music_file(const std::string& dir, const std::string& name, const std::vector<TTimeLine>& entries,
                           std::vector<DataProblem>& out);
void data_check_glyph_file(const std::string& dir, const std::string& name, std::vector<DataProblem>& out);
// The typed lines of the part routines against the glyph set.
void data_check_text(std::vector<DataProblem>& out);

// Everything: every file of the loading table, every image the scenes and
// layer sets name, the timeline and the text lines. Empty when sound.
std::vector<DataProblem> data_check(const std::string& dir);
