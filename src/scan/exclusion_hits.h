// What the exclusion patterns kept out in one scan: per pattern, the roots under which it
// kept at least one folder out, and how many folders.
//
// A folder is counted once, for the pattern and root Exclusions::CauseOfFolder names. The
// table is small and bounded (at most kMaxIgnorePatterns patterns times the few roots):
// it is kept beside the walk's results, never in the tree's nodes.
//
// Thread-safety: ExclusionTally may be counted into from many threads at once; the
// functions are plain.
#ifndef NUVRA_SCAN_EXCLUSION_HITS_H_
#define NUVRA_SCAN_EXCLUSION_HITS_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/mutex.h"
#include "scan/exclusions.h"

namespace nuvra {

struct ExclusionHit {
  std::string root;  // absolute, cleaned
  int64_t folders = 0;
  bool operator==(const ExclusionHit&) const = default;
};
// For test failures: "root: folders".
void PrintTo(const ExclusionHit& h, std::ostream* os);

// Pattern text -> its hits, in the order of the roots. Every pattern of the scan has an
// entry; one that kept nothing out has none.
using ExclusionHits = std::map<std::string, std::vector<ExclusionHit>>;

enum class TallyRepeats {
  kCount,   // every call counts: the caller meets each folder once (a walk)
  kIgnore,  // a folder met again is not counted again (searches that may overlap)
};

class ExclusionTally {
 public:
  // REQUIRES: ex outlives the tally and does not change.
  ExclusionTally(const Exclusions& ex, TallyRepeats repeats);

  // Counts the folder at path (absolute, cleaned), which ex.ExcludesFolder keeps out.
  void CountFolder(const std::string& path) EXCLUDES(mu_);
  // The table so far, for every pattern of ex.
  ExclusionHits Table() const EXCLUDES(mu_);

 private:
  const Exclusions& ex_;
  const TallyRepeats repeats_;
  mutable Mutex mu_;
  std::vector<int64_t> counts_ GUARDED_BY(mu_);           // [pattern x roots + root], made on first use
  std::unordered_set<std::string> seen_ GUARDED_BY(mu_);  // with kIgnore: the folders counted
};

// Adds the hits of from to into, for two tallies of the same scan that may have met the
// same folders (the walk and the search of the developer roots): per pattern and root the
// larger count, since where both looked under one root one of them saw all the other saw.
// Each pattern's hits end in the order of roots; a root not listed there goes last.
void MergeExclusionHits(ExclusionHits& into, const ExclusionHits& from, const std::vector<std::string>& roots);

}  // namespace nuvra

#endif  // NUVRA_SCAN_EXCLUSION_HITS_H_
