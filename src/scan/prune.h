// pruneNode: cuts a freshly walked tree down, in place, to what the disk map can show.
//
// At every level it keeps at most the 40 largest children that reach the threshold (largest
// first), folds the rest into one "(N smaller items)" entry (Aggregate), and adds a
// "(loose files)" entry (Files) for the bytes of the files lying directly in the folder when
// they reach the threshold. A node's own Size never changes; folded subtrees are freed
// without being visited. Excluded folders (size 0) are kept apart from all that and follow
// the other children. After pruning no node has more than 42 children besides the excluded
// ones, and every kept walked child is at least the threshold.
//
// REQUIRES: a tree as the walker builds it (at most eight levels): the recursion follows the
// tree's depth.
// Thread-safety: works on the caller's tree only.
#ifndef NUVRA_SCAN_PRUNE_H_
#define NUVRA_SCAN_PRUNE_H_

#include <cstdint>

#include "scan/node.h"

namespace nuvra {

// Most walked children kept per node.
inline constexpr size_t kMaxKeptChildren = 40;

void pruneNode(Node& node, int64_t threshold);

// The walker's threshold for a root of the given size: max(1 MiB, rootSize / 2000).
int64_t pruneThreshold(int64_t rootSize);

}  // namespace nuvra

#endif  // NUVRA_SCAN_PRUNE_H_
