// Helpers of the settings endpoints (the handlers are methods of `state`).
//
// Thread-safety: pure or read-only file-system functions; safe from any thread.
#ifndef NUVRA_SERVER_SETTINGS_H_
#define NUVRA_SERVER_SETTINGS_H_

#include <string>
#include <utility>
#include <vector>

namespace nuvra {

struct SplitResult {
  std::vector<std::string> accepted;  // expanded entries that are directories (links followed)
  std::vector<std::string> rejected;  // the other entries, expanded
};

// Expands each user-typed entry (config::Expand) and files it as accepted or rejected, in
// request order; duplicates stay and links are not resolved.
SplitResult splitRoots(const std::vector<std::string>& typed);

// dir + "/" + name for every entry of dir, sorted in ascending byte order; empty when dir
// cannot be listed.
std::vector<std::string> listVolumes(const std::string& dir);

// The exclusion patterns of typed, trimmed of surrounding white space, split into those
// that parse (in order, duplicates dropped) and those that do not, each with its reason.
struct PatternSplit {
  std::vector<std::string> accepted;
  std::vector<std::pair<std::string, std::string>> rejected;  // pattern, reason
};
PatternSplit splitPatterns(const std::vector<std::string>& typed);

// Home, the existing developer folders (config::DevDirs), then the platform's suggestions
// (home/Library and "/Applications" on macOS, none on Linux).
std::vector<std::string> suggestedRoots();

}  // namespace nuvra

#endif  // NUVRA_SERVER_SETTINGS_H_
