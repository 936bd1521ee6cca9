#include "scan/exclusion_hits.h"

#include <gtest/gtest.h>

namespace nuvra {
namespace {

// Two tallies of one scan join per pattern and root by the larger count; roots and patterns
// only one of them has are kept, in the order of the roots given, others last.
TEST(ExclusionHits, MergeTakesTheLargerCountPerRoot) {
  ExclusionHits search{{"node_modules/", {{"/h/dev", 4}, {"/code", 2}}}, {"*.iso", {}}, {"/old", {}}};
  const ExclusionHits walk{{"node_modules/", {{"/h", 3}, {"/h/dev", 5}, {"/picked", 1}}},
                           {"*.iso", {}},
                           {"/old", {{"/h", 1}}},
                           {"tmp/", {{"/code", 1}}}};
  MergeExclusionHits(search, walk, {"/h", "/code", "/h/dev"});
  const ExclusionHits want{{"node_modules/", {{"/h", 3}, {"/code", 2}, {"/h/dev", 5}, {"/picked", 1}}},
                           {"*.iso", {}},
                           {"/old", {{"/h", 1}}},
                           {"tmp/", {{"/code", 1}}}};
  EXPECT_EQ(search, want);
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
