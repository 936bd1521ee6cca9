/*
 * Counts excluded folders per pattern and root in one flat array, and turns it into a table keyed
 * by pattern text. CountFolder asks the exclusions for the cause and bumps one slot; Table reads
 * the slots under the same lock, so it can be called while counting goes on. MergeExclusionHits
 * then joins two such tables.
 */
#include "scan/exclusion_hits.h"

#include <algorithm>

namespace nuvra {

void PrintTo(const ExclusionHit& h, std::ostream* os) { *os << h.root << ": " << h.folders; }

ExclusionTally::ExclusionTally(const Exclusions& ex, TallyRepeats repeats) : ex_(ex), repeats_(repeats) {}

void ExclusionTally::CountFolder(const std::string& path) {
  // Matched outside the lock: only the count is shared.
  ExclusionCause cause = ex_.CauseOfFolder(path);
  if (!cause.pattern) return;
  const std::vector<IgnorePattern>& patterns = ex_.patterns.patterns();
  const size_t index = static_cast<size_t>(cause.pattern - patterns.data());
  MutexLock lock(&mu_);
  if (repeats_ == TallyRepeats::kIgnore && !seen_.insert(path).second) return;
  if (counts_.empty()) counts_.assign(patterns.size() * ex_.roots.size(), 0);
  // Each pattern owns a run of slots, one per root: with 2 roots, pattern 1 and root 1 give slot 1
  // * 2 + 1 = 3.
  ++counts_[index * ex_.roots.size() + cause.root];
}

ExclusionHits ExclusionTally::Table() const {
  ExclusionHits out;
  const std::vector<IgnorePattern>& patterns = ex_.patterns.patterns();
  const size_t roots = ex_.roots.size();
  MutexLock lock(&mu_);
  for (size_t p = 0; p < patterns.size(); ++p) {
    // Indexing creates the entry even when nothing was counted.
    std::vector<ExclusionHit>& hits = out[patterns[p].text];
    if (counts_.empty()) continue;
    for (size_t r = 0; r < roots; ++r) {
      if (int64_t n = counts_[p * roots + r]; n > 0) hits.push_back(ExclusionHit{ex_.roots[r], n});
    }
  }
  return out;
}

void MergeExclusionHits(ExclusionHits& into, const ExclusionHits& from, const std::vector<std::string>& roots) {
  auto rank = [&roots](const ExclusionHit& h) {
    // An unlisted root ranks as roots.size(), after all listed ones; the stable sort keeps such
    // roots in their existing order.
    return static_cast<size_t>(std::find(roots.begin(), roots.end(), h.root) - roots.begin());
  };
  for (const auto& [pattern, hits] : from) {
    std::vector<ExclusionHit>& mine = into[pattern];
    for (const ExclusionHit& h : hits) {
      auto same = std::find_if(mine.begin(), mine.end(), [&h](const ExclusionHit& m) { return m.root == h.root; });
      if (same == mine.end()) {
        mine.push_back(h);
      } else {
        same->folders = std::max(same->folders, h.folders);
      }
    }
    std::stable_sort(mine.begin(), mine.end(),
                     [&rank](const ExclusionHit& a, const ExclusionHit& b) { return rank(a) < rank(b); });
  }
}

}  // namespace nuvra
