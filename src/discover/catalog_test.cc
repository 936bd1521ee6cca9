/*
 * Checks the macOS catalogue table and the findings built from it. The fixture-based tests lay out
 * folders of chosen sizes under a test home, run one scan, then compare the returned rows with the
 * candidates recorded during registration and with the progress counters. Sizes sit on or just
 * beside the floors, so a changed comparison shows up as a missing or extra row.
 */
#include "discover/catalog.h"

#include <set>
#include <string>

#include "discover/hunt_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace nuvra {
namespace {

using ::testing::ElementsAre;
using testing::FolderOf;
using testing::HuntFixture;

class RunCatalog : public HuntFixture {
 protected:
  // Names the macOS set directly instead of calling PlatformCatalog, so the same rows are tested
  // on whichever platform the tests are built for.
  CatalogFindings Scan() { return runCatalogOf(kMacCatalogSet, home(), rec.reg(), prog); }

  static std::vector<std::string> Keys(const CatalogFindings& f) {
    std::vector<std::string> keys;
    for (const Group& g : f.groups) keys.push_back(g.Key);
    return keys;
  }
  // Returns the first row with this label, or null when no group holds one. The pointer refers
  // into f, so f must outlive it.
  static const Item* Find(const CatalogFindings& f, const std::string& label) {
    for (const Group& g : f.groups) {
      for (const Item& it : g.Items) {
        if (it.Label == label) return &it;
      }
    }
    return nullptr;
  }
};

TEST(Catalog, TableIsWellFormed) {
  std::set<std::string> keys;
  for (const GroupInfo& g : kGroupTable) keys.insert(g.Key);
  std::set<std::string> places;
  for (const CatalogRow& r : kCatalog) {
    EXPECT_TRUE(keys.count(r.group)) << r.rel;
    // The vector holds std::string so that risks are compared by text, not by pointer.
    EXPECT_THAT((std::vector<std::string>{kRiskSafe, kRiskMind, kRiskReview}), ::testing::Contains(r.risk)) << r.rel;
    EXPECT_TRUE(places.insert(r.rel).second) << "repeated " << r.rel;
  }
  EXPECT_EQ(places.size(), 54u);
  EXPECT_STREQ(kCatalog[0].rel, "Library/Developer/Xcode/DerivedData");
  EXPECT_STREQ(kCatalog[53].rel, "/Library/Updates");
}

TEST_F(RunCatalog, FloorsGuardsGroupsAndProgress) {
  FolderOf(home(".claude/projects"), 150 * kMiB);                // review under 200 MiB
  FolderOf(home(".ollama/models"), 210 * kMiB);                  // review over 200 MiB
  FolderOf(home(".npm/_cacache"), kFloor20MiB);                  // exactly the floor
  FolderOf(home(".yarn/cache"), kFloor20MiB - 4096);             // just under
  FolderOf(home("Library/Caches/com.apple.Safari"), 25 * kMiB);  // guarded
  FolderOf(home("Library/Caches/Firefox"), 25 * kMiB);
  Tool("pgrep", "[ \"$3\" = Safari ] && exit 0\nexit 1\n");

  CatalogFindings f = Scan();

  // Claude and yarn fall below their floors, but Ollama and npm keep the "ai" and "packages"
  // groups non-empty.
  EXPECT_THAT(Keys(f), ElementsAre("ai", "packages", "browsers"));
  EXPECT_EQ(Find(f, "Claude Code — conversation history"), nullptr);
  EXPECT_EQ(Find(f, "yarn cache"), nullptr);

  const Item* npm = Find(f, "npm cache");
  ASSERT_NE(npm, nullptr);
  EXPECT_EQ(npm->Path, home(".npm/_cacache"));
  EXPECT_EQ(npm->Size, kFloor20MiB);
  EXPECT_EQ(npm->Note, "npm re-downloads packages on demand");
  EXPECT_EQ(npm->Risk, kRiskSafe);
  EXPECT_EQ(rec.byID(npm->ID).kind, CandidateKind::kCatalog);

  const Item* ollama = Find(f, "Ollama models");
  ASSERT_NE(ollama, nullptr);
  EXPECT_EQ(ollama->Note, "Downloaded model weights — remove individual ones with `ollama rm`");
  EXPECT_EQ(ollama->Action, kActionReview);
  EXPECT_EQ(rec.byID(ollama->ID).kind, CandidateKind::kReview);

  const Item* safari = Find(f, "Safari cache");
  ASSERT_NE(safari, nullptr);
  EXPECT_EQ(safari->Guard, "Safari");
  EXPECT_TRUE(safari->Busy);
  const Item* firefox = Find(f, "Firefox cache");
  ASSERT_NE(firefox, nullptr);
  EXPECT_FALSE(firefox->Busy);

  // Six catalogue places exist; the two system facts always count; the two Library/Caches
  // entries are catalogue places and are not swept again. Missing places count nowhere.
  EXPECT_EQ(prog.CleanTotal.load(), 6 + 2);
  // Rows dropped by a floor must still be counted as done, or progress would never reach its
  // total.
  EXPECT_EQ(prog.CleanDone.load(), prog.CleanTotal.load());
  EXPECT_TRUE(f.caches.empty());
}

TEST_F(RunCatalog, LooseCachesSkipCataloguedPlacesAndSmallOnes) {
  FolderOf(home("Library/Caches/Google/Other"), 60 * kMiB);  // holds a catalogue place
  FolderOf(home("Library/Caches/Homebrew"), 60 * kMiB);      // is a catalogue place
  FolderOf(home("Library/Caches/Exact"), kFloor50MiB);
  FolderOf(home("Library/Caches/Under"), kFloor50MiB - 4096);
  // A plain file is not swept, however large: it adds neither a row nor a job to the totals below.
  testing::Allocate(home("Library/Caches/plain.file"), 60 * kMiB);
  FolderOf(home(".cache/tool"), 55 * kMiB);
  FolderOf(home(".cache/puppeteer"), 30 * kMiB);  // catalogue place, reported there

  CatalogFindings f = Scan();

  ASSERT_EQ(f.caches.size(), 2u);
  // Both swept folders feed one ordering by size: 55 MiB from .cache precedes 50 MiB from
  // Library/Caches.
  EXPECT_EQ(f.caches[0].Label, "tool");
  EXPECT_EQ(f.caches[0].Path, home(".cache/tool"));
  EXPECT_EQ(f.caches[1].Label, "Exact");
  EXPECT_EQ(f.caches[1].Size, kFloor50MiB);
  EXPECT_EQ(f.caches[1].Note, "App cache — rebuilt automatically");
  EXPECT_EQ(f.caches[1].Risk, kRiskSafe);
  EXPECT_EQ(f.caches[1].Action, "");
  Candidate c = rec.byID(f.caches[1].ID);
  EXPECT_EQ(c.kind, CandidateKind::kCaches);
  EXPECT_EQ(c.scannedSize, kFloor50MiB);

  EXPECT_NE(Find(f, "Homebrew downloads"), nullptr);
  EXPECT_NE(Find(f, "Puppeteer browsers"), nullptr);
  // Catalogue: Homebrew, puppeteer. Loose: Exact, Under, tool. System facts: 2.
  EXPECT_EQ(prog.CleanTotal.load(), 2 + 3 + 2);
  EXPECT_EQ(prog.CleanDone.load(), prog.CleanTotal.load());
}

TEST_F(RunCatalog, OnlyTheThirtyLargestLooseCachesAreKept) {
  // Sizes run from 51 MiB (c0) to 85 MiB (c34), all distinct and above the floor, so only the cap
  // removes rows and the order is fixed.
  for (int i = 0; i < 35; ++i) FolderOf(home("Library/Caches/c" + std::to_string(i)), (51 + i) * kMiB);

  CatalogFindings f = Scan();

  ASSERT_EQ(f.caches.size(), kMaxLooseCaches);
  EXPECT_EQ(f.caches.front().Label, "c34");
  // Thirty rows from c34 downwards end at c5 (56 MiB); c0 to c4 are dropped.
  EXPECT_EQ(f.caches.back().Label, "c5");
  std::vector<Candidate> cands = rec.cands();
  // The five dropped folders must not be registered either.
  ASSERT_EQ(cands.size(), kMaxLooseCaches);
  for (size_t i = 0; i < cands.size(); ++i) {
    EXPECT_EQ(cands[i].path, f.caches[i].Path);  // registered in report order
    // IDs follow registration order, not folder names: the folder c34 gets ID "c1".
    EXPECT_EQ(f.caches[i].ID, "c" + std::to_string(i + 1));
  }
}

}  // namespace
}  // namespace nuvra
