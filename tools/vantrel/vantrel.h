// vantrel: the engine's command-line tool. Each subcommand registers itself
// from its own file with a static VantrelCommand.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Exit codes: the file loaded, the loader refused it, the call was wrong.
enum { VANTREL_OK = 0, VANTREL_REFUSED = 1, VANTREL_USAGE = 2 };

typedef int (*VantrelRun)(const std::vector<std::string>& args);

struct VantrelCommand {
  VantrelCommand(const char* name, const char* usage, const char* summary, VantrelRun run);
};

// Prints JSON on stdout (vantrel_dump's text); floats with 9 significant
// digits so they round-trip.
void vantrel_print_json(const nlohmann::json& j);
// The text vantrel prints for j: any bytes in its strings (U+FFFD for those
// that are not UTF-8), never an exception.
std::string vantrel_dump(const nlohmann::json& j);
// A float as a JSON number that round-trips through text.
nlohmann::json vantrel_float(float v);

// The printers of the file kinds, in the json_*.cpp files (a library of their
// own, which the fuzz targets run too).
struct ife_interface;
struct TTimeLine;
struct VTL_SCENE;
struct VTL_LOADREPORT;
nlohmann::json vantrel_layers_json(const ife_interface& set);
nlohmann::json vantrel_timeline_json(const std::vector<TTimeLine>& entries);
nlohmann::json vantrel_scene_json(const VTL_SCENE& scene, const VTL_LOADREPORT& report);
