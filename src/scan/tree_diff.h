// The comparison of a disk tree with an earlier one of the same root: for every node of the
// new tree, in preorder, its size in the earlier tree, or kNoPrev when the earlier tree has
// no node for it.
//
// Both trees are pruned trees (scan/prune.h), so the comparison costs a few bytes per shown
// node and never the full walk. Nodes match by position: the roots when their paths are
// equal, walked children by name, the "(loose files)" entry with the earlier "(loose
// files)" entry of the same folder, and the folded "(N smaller items)" entry with the
// earlier folded entry of the same folder (their counts may differ). Other synthetic
// entries (space no walk can see) match by name.
//
// REQUIRES: trees no deeper than kMaxNodeDepth (the recursion follows the depth).
// Thread-safety: pure functions.
#ifndef NUVRA_SCAN_TREE_DIFF_H_
#define NUVRA_SCAN_TREE_DIFF_H_

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/node.h"

namespace nuvra {

// The size of a node that the earlier tree does not have.
inline constexpr int64_t kNoPrev = -1;

// One entry per node of cur in preorder (a node, then its children in order). With no
// earlier tree every entry is kNoPrev.
std::vector<int64_t> prevSizes(const Node& cur, const Node* base);

// Adds "prev" (an integer, or null for kNoPrev and for nodes past the end of prev) to every
// node object of j, a tree as ToJson writes it, visiting nodes in the order of prevSizes.
void addPrev(nlohmann::ordered_json& j, const std::vector<int64_t>& prev);

}  // namespace nuvra

#endif  // NUVRA_SCAN_TREE_DIFF_H_
