// ScanCleanup: the cleanup half of a scan. It searches the developer roots for project
// clutter (node_modules and build-output folders), runs the catalogue and every hunt,
// measures the installed Node versions and the Trash, and returns one report.
//
// Discovery never deletes anything. Every cleanable row goes through the Register callback,
// which returns the id copied into the row. Every measuring job adds 1 to
// Progress::CleanTotal when announced and 1 to CleanDone when it ends, so CleanDone equals
// CleanTotal when ScanCleanup returns.
//
// Outside programs (git, node) are found through the inherited search path and run through
// runOut with a 3 second limit each.
//
// Thread-safety: ScanCleanup may run beside the tree walk and beside another ScanCleanup;
// it keeps no state between calls. The helpers are safe from any thread.
#ifndef NUVRA_DISCOVER_CLEANUP_DRIVER_H_
#define NUVRA_DISCOVER_CLEANUP_DRIVER_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discover/hunt.h"
#include "discover/report.h"
#include "scan/exclusions.h"
#include "scan/progress.h"

namespace nuvra {

// A project folder smaller than this (allocated bytes) is not reported.
inline constexpr int64_t kMinProjectFolder = 262144;
// findCandidates lists folders down to this depth (the root is depth 0).
inline constexpr int kFindMaxDepth = 14;
// Project folders measured at the same time.
inline constexpr int kProjectSlots = 6;
// Time limit of each git and node run.
inline constexpr std::chrono::milliseconds kToolProbeLimit{3000};

// Runs the whole discovery; returns when every job it started has ended. Never fails:
// whatever cannot be read is left out. devRoots are searched in the given order and copied
// into the report. The Trash measured is every trash folder of the user, those of the
// volumes listed in mountTable included (platform/trash_dirs.h). The report's BigFiles list
// is left empty.
Cleanup ScanCleanup(const std::vector<std::string>& devRoots, const Register& reg, Progress& prog,
                    const std::string& mountTable);
// The same, honouring what the user keeps out: nothing at or below a folder holding a keep
// mark, and nothing excluded by ex (whose roots are extended by devRoots), is searched,
// registered or reported. The report's ExcludeHits counts the folders ex kept out: those
// the search of the developer roots did not enter, and those holding or being a finding
// it did not register; each folder once.
Cleanup ScanCleanup(const std::vector<std::string>& devRoots, const Register& reg, Progress& prog, const Exclusions& ex,
                    const std::string& mountTable);

// Whether a folder name is project clutter: node_modules or one of the build-output names.
bool isClutterName(std::string_view name);

// Full paths of all clutter folders below root, depth first, names sorted byte-wise within
// each folder. Never descends into a found folder or into ".git", never follows a
// symbolic link, and lists no folder deeper than kFindMaxDepth.
std::vector<std::string> findCandidates(const std::string& root);

// findCandidates, plus every folder below root holding a valid CACHEDIR.TAG (taken whole,
// like a clutter folder); when pins is set, the toolchains named by the rust-toolchain,
// rust-toolchain.toml and .python-version files met on the way are added to it.
// A folder holding a keep mark is not searched, nor (when ex is given) an excluded one,
// which is counted in hits when given.
std::vector<std::string> findProjectFolders(const std::string& root, ProjectPins* pins, const Exclusions* ex = nullptr,
                                            ExclusionTally* hits = nullptr);

// The label of project folder dir: its path relative to the first developer root that
// holds it (the folder's own name when it is that root), else its last element.
std::string projectLabel(const std::vector<std::string>& devRoots, const std::string& dir);

// When dir was last worked on: the time of the newest git commit that touched it
// (source "git"), else its modification time ("mtime"), else (0, "none"). git runs with
// gitProbeArgs and gitProbeEnv, so a repository found in a scanned tree cannot make it
// run a program of its own.
struct Activity {
  int64_t seconds = 0;
  std::string source;
  bool operator==(const Activity&) const = default;
};
Activity lastActivity(const std::string& dir);

// The arguments of the activity probe `git ... -C dir log -1 --format=%ct -- .`: settings
// given with -c win over every configuration file, so each one that could start a program
// during `log` is turned off here, and a folder laid out as a bare repository is not taken
// for one unless named explicitly.
std::vector<std::string> gitProbeArgs(const std::string& dir);
// The environment entries added for the probe: no terminal prompts, no optional locks.
std::vector<std::string> gitProbeEnv();

// The Node version in use: `node -v` trimmed, else the name among entries (the listing of
// the versions folder) with the highest major version, the first one on a tie; empty when
// none.
std::string currentNodeVersion(const std::vector<std::string>& entries);

// The first path that exists (a final symbolic link is not followed), or empty.
std::string firstExisting(const std::vector<std::string>& paths);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_CLEANUP_DRIVER_H_
