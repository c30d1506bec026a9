// vantrel's frame: the subcommand table, help text and exit codes.
#include "vantrel/vantrel.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#include <solstara_version.h>

namespace {
struct Entry {
  std::string usage, summary;
  VantrelRun run;
};
// The map is built on the first call, so static VantrelCommand constructors in other files can
// register before main, whatever order they run in. Its sorted keys put the help list in name
// order.
std::map<std::string, Entry>& commands() {
  static std::map<std::string, Entry> m;
  return m;
}

void print_help(FILE* out) {
  std::fprintf(out, "usage: vantrel COMMAND [ARGS]\n\n"
                    "Loads the demo's files with the engine's own loaders and prints what they hold\n"
                    "as JSON on stdout; what the loaders log goes to stderr.\n\ncommands:\n");
  for (auto& [name, e] : commands()) std::fprintf(out, "  %-40s %s\n", e.usage.c_str(), e.summary.c_str());
  std::fprintf(out, "  %-40s %s\n", "help", "this text");
  std::fprintf(out, "  %-40s %s\n", "--version", "the name and version");
  std::fprintf(out, "\nexit codes: 0 loaded, 1 the loader refused the file, 2 usage error\n");
}
} // namespace

VantrelCommand::VantrelCommand(const char* name, const char* usage, const char* summary, VantrelRun run) {
  // Registering a name twice keeps only the later entry.
  commands()[name] = Entry{usage, summary, run};
}

int main(int argc, char** argv) {
  // The argc test comes first because argv[1] is no usable string without arguments. A bare call
  // prints help to stderr and returns 2; a requested help goes to stdout and returns 0.
  if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    print_help(argc < 2 ? stderr : stdout);
    return argc < 2 ? VANTREL_USAGE : VANTREL_OK;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("vantrel %s\n", SOLSTARA_VERSION);
    return VANTREL_OK;
  }
  auto it = commands().find(argv[1]);
  if (it == commands().end()) {
    std::fprintf(stderr, "vantrel: unknown command '%s'\n\n", argv[1]);
    print_help(stderr);
    return VANTREL_USAGE;
  }
  // Commands see only what follows their name: "vantrel x a b" passes {"a", "b"}.
  std::vector<std::string> args(argv + 2, argv + argc);
  // A command that throws (out of memory, say) says so and ends with 1
  // rather than aborting.
  try {
    return it->second.run(args);
  } catch (const std::exception& e) {
    // Flushing pushes out any buffered partial output before the error message, keeping their
    // order when both streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "vantrel %s: stopped: %s\n", argv[1], e.what());
    return VANTREL_REFUSED;
  }
}
