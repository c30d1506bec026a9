// vantrel check DIR: every file of a data folder through the loaders' file
// halves, and every problem found in one list.
#include "vantrel/vantrel.h"

#include "TL/tl_decode.h"
#include "runtime/datacheck.h"

#include <cstdio>
#include <filesystem>

namespace {

// The tool decodes without the module, with the same decoders.
bool decode_direct(const std::string& path, std::string& error) {
  txBitmap* b = tl_load_file(path.c_str(), error);
  if (!b) return false;
  tl_free(&b);
  return true;
}

int run_check(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vantrel check DIR\n");
    return VANTREL_USAGE;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(args[0], ec)) {
    std::fprintf(stderr, "vantrel: %s is not a folder\n", args[0].c_str());
    return VANTREL_USAGE;
  }
  data_decode_image = decode_direct;
  std::vector<DataProblem> problems = data_check(args[0]);
  nlohmann::json list = nlohmann::json::array();
  for (const DataProblem& p : problems) {
    list.push_back({{"file", p.file}, {"line", p.line}, {"problem", p.what}});
    std::fprintf(stderr, "check: %s\n", data_problem_text(p).c_str());
  }
  vantrel_print_json({{"folder", args[0]}, {"problems", list}});
  return problems.empty() ? VANTREL_OK : VANTREL_REFUSED;
}

VantrelCommand reg("check", "check DIR", "every file of a data folder loaded, every problem listed", run_check);

} // namespace
