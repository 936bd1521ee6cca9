// Helpers of the settings endpoints (the handlers are methods of `state`).
//
// Thread-safety: pure or read-only file-system functions; safe from any thread.
#ifndef NUVRA_SERVER_SETTINGS_H_
#define NUVRA_SERVER_SETTINGS_H_

#include <string>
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

// Home, the existing developer folders (config::DevDirs), then the platform's suggestions
// (home/Library and "/Applications" on macOS, none on Linux).
std::vector<std::string> suggestedRoots();

}  // namespace nuvra

#endif  // NUVRA_SERVER_SETTINGS_H_
