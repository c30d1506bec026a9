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

// Prints JSON on stdout; floats with 9 significant digits so they round-trip.
void vantrel_print_json(const nlohmann::json& j);
// A float as a JSON number that round-trips through text.
nlohmann::json vantrel_float(float v);
