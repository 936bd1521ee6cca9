#include "scan/exclusion_hits.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

// Two tallies of one scan join per pattern and root by the larger count; roots and patterns
// only one of them has are kept, the first table's roots first.
TEST(ExclusionHits, MergeTakesTheLargerCountPerRoot) {
  ExclusionHits walk{{"node_modules/", {{"/h", 3}, {"/h/dev", 5}}}, {"*.iso", {}}, {"/old", {{"/h", 1}}}};
  const ExclusionHits search{
      {"node_modules/", {{"/h/dev", 4}, {"/code", 2}}}, {"*.iso", {}}, {"/old", {}}, {"tmp/", {{"/code", 1}}}};
  MergeExclusionHits(walk, search);
  const ExclusionHits want{{"node_modules/", {{"/h", 3}, {"/h/dev", 5}, {"/code", 2}}},
                           {"*.iso", {}},
                           {"/old", {{"/h", 1}}},
                           {"tmp/", {{"/code", 1}}}};
  EXPECT_EQ(walk, want);
}

// A folder met again counts again only when the tally is told each is met once.
TEST(ExclusionHits, RepeatsCountOnlyWhenAsked) {
  Exclusions ex({"cache/", "unused"}, {"/h", "/h/dev"});
  for (TallyRepeats repeats : {TallyRepeats::kCount, TallyRepeats::kIgnore}) {
    ExclusionTally tally(ex, repeats);
    EXPECT_EQ(tally.Table(), (ExclusionHits{{"cache/", {}}, {"unused", {}}}));
    tally.CountFolder("/h/dev/a/cache");
    tally.CountFolder("/h/dev/a/cache");
    tally.CountFolder("/h/cache");
    const int64_t twice = repeats == TallyRepeats::kCount ? 2 : 1;
    EXPECT_EQ(tally.Table(), (ExclusionHits{{"cache/", {{"/h", 1}, {"/h/dev", twice}}}, {"unused", {}}}));
  }
}

}  // namespace
}  // namespace nuvra
