// ScanTree: the folder tree of one scan root, walked concurrently.
//
// Every directory gets the allocated bytes of everything below it (non-directories only,
// 512-byte blocks x 512, each multiply-linked inode once per walk); the walk never follows a
// symbolic link and never enters another device. Nodes are kept down to depth 7 (the root is
// depth 0); deeper directories only add to their ancestors' sizes. Files of 250 MiB or more
// are collected as big files unless excludedBig says otherwise. After the walk the tree is
// pruned (prune.h) with the threshold max(1 MiB, root size / 2000); for the root "/" the
// whole-disk entries are added.
//
// Directories are read relative to their parent's descriptor with an explicit stack: depth is
// limited neither by PATH_MAX nor by the thread's stack, and a folder renamed during the walk
// cannot redirect it. Extra tasks run on a pool of max(4, 2 x logical processors) threads
// taken by try-acquire for children of directories at depth 0 to 4; without a free token the
// child is walked on the current thread, so the walk never waits for a token. Nor does a
// thread wait for the tasks of a directory it listed: whichever thread accounts a
// directory's last part completes its node and hands it on to the parent, so every thread
// holding a token is busy walking. Only the caller of ScanTree waits, for the root.
//
// Thread-safety: ScanTree may run concurrently with itself and with readers of the Progress.
#ifndef NUVRA_SCAN_WALKER_H_
#define NUVRA_SCAN_WALKER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/exclusion_hits.h"
#include "scan/exclusions.h"
#include "scan/node.h"
#include "scan/progress.h"

namespace nuvra {

struct TreeScan {
  std::optional<Node> root;       // none when the root cannot be examined at all
  std::vector<BigFile> big;       // largest first, at most 600
  std::vector<std::string> kept;  // walked folders holding a keep mark, sorted
  ExclusionHits excludeHits;      // what each pattern kept out; empty without patterns
};

// Walks root (an absolute path) counting into prog. Never fails: a listing that fails counts
// in prog.Skipped and becomes an empty node.
TreeScan ScanTree(const std::string& root, Progress& prog);
// The same, leaving out the folders ex excludes: each is not entered and shows in its
// parent (down to the node depth) as an empty node with Excluded set, and counts in the
// result's excludeHits. The walk matches each folder's own path only, relative to every
// root of ex above it and to root (which goes after ex's roots in excludeHits).
TreeScan ScanTree(const std::string& root, Progress& prog, const Exclusions& ex);

// Whether a big file at path stays out of the big-file list (Trash, cloud folders,
// node_modules).
bool excludedBig(const std::string& path);

// The directories never entered when the root is "/" (platform/places.h, RootSkips):
// on Linux the kernel's and the session's folders, never /home.
const std::vector<std::string>& rootSkips();

// Appends the "(swap & sleep image)" and "(system-held & unreadable)" entries to the root of
// a whole-disk scan, after pruning.
void addSystemHeld(Node& root);
// The same with the used bytes of the volume and the swap size given.
void addSystemHeldFrom(Node& root, int64_t used, int64_t swap);
// The bytes of root that addSystemHeld added (space no walk counted); 0 for other roots.
int64_t systemHeldBytes(const Node& root);

// The tunables of a walk. ScanTree uses the defaults; tests shrink them to reach the limits
// with small fixtures.
struct WalkLimits {
  int64_t bigMin = 262144000;    // smallest big file, allocated bytes
  size_t bigKeep = 600;          // big files returned
  int nodeDepth = 7;             // deepest depth that becomes a node
  int taskDepth = 4;             // deepest parent whose children may get their own task
  int64_t pruneFloor = 1048576;  // the pruning threshold is max(pruneFloor, root size / 2000)
  int tokens = 0;                // extra walk tasks; 0 = max(4, 2 x logical processors)
};
TreeScan scanTreeWith(const std::string& root, Progress& prog, const WalkLimits& limits,
                      const Exclusions& ex = Exclusions());

}  // namespace nuvra

#endif  // NUVRA_SCAN_WALKER_H_
