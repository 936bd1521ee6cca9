/*
 * Shrinks a scanned tree from the top down: a node's small children are folded before the
 * recursion, so only the survivors are visited. Entries for loose and folded bytes are added last,
 * which keeps them out of the recursion and makes the shown sizes account for the node's total,
 * short of loose bytes under the threshold.
 */
#include "scan/prune.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace nuvra {

// The 1 MiB floor applies to roots under 2,097,152,000 bytes.
int64_t pruneThreshold(int64_t rootSize) { return std::max<int64_t>(1048576, rootSize / 2000); }

void pruneNode(Node& node, int64_t threshold) {
  std::vector<Node>& kids = node.Children;
  // Excluded folders weigh nothing but stay in sight, after the others: they tell why
  // their bytes are missing.
  std::vector<Node> excluded;
  auto firstExcluded = std::stable_partition(kids.begin(), kids.end(), [](const Node& c) { return !c.Excluded; });
  std::move(firstExcluded, kids.end(), std::back_inserter(excluded));
  kids.erase(firstExcluded, kids.end());
  // With no walked child, the folder's bytes are its own files and get no separate entry.
  if (kids.empty()) {
    std::vector<Node>().swap(kids);
    kids = std::move(excluded);
    return;
  }
  // Summed before folding erases children; otherwise their bytes would be counted again as loose
  // files.
  int64_t sum = 0;
  for (const Node& c : kids) sum += c.Size;

  // Only the kept prefix needs an order: the 40 largest, sorted; the rest is only summed.
  auto larger = [](const Node& a, const Node& b) { return a.Size > b.Size; };
  size_t head = std::min(kMaxKeptChildren, kids.size());
  std::partial_sort(kids.begin(), kids.begin() + static_cast<std::ptrdiff_t>(head), kids.end(), larger);
  size_t kept = 0;
  while (kept < head && kids[kept].Size >= threshold) ++kept;
  int64_t foldedTotal = 0;
  int64_t foldedCount = 0;
  for (size_t i = kept; i < kids.size(); ++i) {
    foldedTotal += kids[i].Size;
    ++foldedCount;
  }
  kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(kept), kids.end());

  for (Node& c : kids) pruneNode(c, threshold);
  for (Node& c : excluded) kids.push_back(std::move(c));

  int64_t loose = node.Size - sum;
  if (loose >= threshold) {
    Node n;
    n.Name = "(loose files)";
    n.Path = node.Path;
    n.Size = loose;
    n.Files = true;
    kids.push_back(std::move(n));
  }
  // Folded children of size 0 leave no entry.
  if (foldedTotal > 0) {
    Node n;
    n.Name = "(" + std::to_string(foldedCount) + " smaller item" + (foldedCount == 1 ? "" : "s") + ")";
    n.Path = node.Path;
    n.Size = foldedTotal;
    n.Aggregate = true;
    kids.push_back(std::move(n));
  }
  kids.shrink_to_fit();
}

}  // namespace nuvra
