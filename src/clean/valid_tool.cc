/*
 * Decides whether an argument vector is one of the permitted tool commands. ValidTool picks the
 * rule by the program's path, and a simctl, docker or brew match gives the final answer there;
 * other programs go to the catalogue check.
 */
#include "clean/valid_tool.h"

#include <re2/re2.h>

#include "config/config.h"
#include "discover/catalog.h"
#include "discover/owning_tools.h"
#include "platform/tool_paths.h"

namespace nuvra {
namespace {

// The arguments after the program, joined with single spaces.
std::string joinArgs(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 1; i < argv.size(); ++i) {
    if (i > 1) out += ' ';
    out += argv[i];
  }
  return out;
}

}  // namespace

bool oneOf(std::string_view s, const std::vector<std::string>& list) {
  for (const auto& e : list) {
    if (s == e) return true;
  }
  return false;
}

bool ValidTool(const std::vector<std::string>& argv) {
  if (argv.size() < 2) return false;
  // Runs before any comparison, so that no later rule has to consider text hidden behind a NUL.
  for (const auto& a : argv) {
    if (a.find('\0') != std::string::npos) return false;
  }
  const std::string& prog = argv[0];
  if (simctlLocation(prog)) {
    if (argv.size() == 4) return argv[1] == "runtime" && argv[2] == "delete" && simulatorID(argv[3]);
    if (argv.size() == 3) return argv[1] == "delete" && (argv[2] == "unavailable" || simulatorID(argv[2]));
    return false;
  }
  const ToolPaths& product = ProductToolPaths();
  if (oneOf(prog, product.docker)) {
    // Joining drops the borders between arguments: {"image", "prune", "-af"} and {"image prune
    // -af"} give the same text and the same answer.
    std::string rest = joinArgs(argv);
    return rest == "image prune -af" || rest == "builder prune -af" || rest == "container prune -f";
  }
  if (oneOf(prog, product.brew)) return joinArgs(argv) == "cleanup --prune=30";
  const CatalogSet& set = PlatformCatalog();
  return ownedCommand(set.commands, set.programs, product.ownerBins, config::Home(), argv);
}

}  // namespace nuvra
