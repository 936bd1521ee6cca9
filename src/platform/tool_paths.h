// The absolute places of the outside programs that cleanup discovery and the cleaning
// engine run, and the places where some of them may be installed.
//
// `ProductToolPaths()` holds the program's own, fixed values; nothing at run time changes
// them, and every allow-list check (which commands may ever run) compares against them.
// `ActiveToolPaths()` is what discovery actually runs and looks for: the product values,
// unless a test has swapped in fake programs with `ScopedToolPaths`.
//
// Thread-safety: both accessors may be called from any thread. A `ScopedToolPaths` must be
// created and destroyed while no other thread uses `ActiveToolPaths()` (tests only).
#ifndef NUVRA_PLATFORM_TOOL_PATHS_H_
#define NUVRA_PLATFORM_TOOL_PATHS_H_

#include <string>
#include <vector>

namespace nuvra {

struct ToolPaths {
  std::string xcodeSelect;          // prints the active developer folder
  std::vector<std::string> docker;  // docker's command-line program, in look-up order
  std::vector<std::string> brew;    // Homebrew's program, in look-up order
  std::string defaults;             // reads property lists
  std::string mdls;                 // reads file metadata such as the last-used date
  std::string tmutil;               // lists local snapshots
  std::string pgrep;                // finds processes by exact name
  // The folder whose "Xcode*.app" bundles may hold simctl.
  std::string xcodeApps;
  // A simctl program to use as is, without looking for one. Empty in the product, where
  // simctl is found through xcodeSelect and xcodeApps.
  std::string simctl;
  // The system folders where owning tools (pip, npm, go, …) are accepted, in look-up
  // order. Their per-user folders are relative to the home folder (scan/owning_tools.h).
  std::vector<std::string> ownerBins;
  // Prefix of the system's own folders (/var, /snap) that discovery looks at: empty in the
  // product; a test's fake system tree otherwise.
  std::string systemRoot;
};

// The program's own values.
const ToolPaths& ProductToolPaths();

// The values in use: the product's, or a test's replacement.
const ToolPaths& ActiveToolPaths();

// Replaces the active values for its lifetime (tests only).
class ScopedToolPaths {
 public:
  explicit ScopedToolPaths(ToolPaths paths);
  ~ScopedToolPaths();
  ScopedToolPaths(const ScopedToolPaths&) = delete;
  ScopedToolPaths& operator=(const ScopedToolPaths&) = delete;

 private:
  ToolPaths paths_;
  const ToolPaths* previous_;
};

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_TOOL_PATHS_H_
