/*
 * Checks the kind texts in both directions and the choice between a candidate's path and its
 * paths.
 */
#include "discover/candidate.h"

#include "gtest/gtest.h"

namespace nuvra {
namespace {

TEST(Candidate, KindTextsReadBack) {
  // Repeats the texts by hand, so that renaming one fails here: they are also read back from what
  // was written earlier.
  const std::pair<CandidateKind, const char*> kinds[] = {
      {CandidateKind::kCaches, "caches"},       {CandidateKind::kNodeModules, "nodeModules"},
      {CandidateKind::kArtifacts, "artifacts"}, {CandidateKind::kNodeVersions, "nodeVersions"},
      {CandidateKind::kCatalog, "catalog"},     {CandidateKind::kTool, "tool"},
      {CandidateKind::kInstaller, "installer"}, {CandidateKind::kApp, "app"},
      {CandidateKind::kReview, "review"},       {CandidateKind::kBigFiles, "bigFiles"},
      {CandidateKind::kExplore, "explore"},
  };
  for (const auto& [kind, text] : kinds) {
    EXPECT_EQ(CandidateKindText(kind), text);
    EXPECT_EQ(ParseCandidateKind(text), kind) << text;
  }
  // Matching is exact, so a capital letter or a trailing space is enough to be rejected.
  for (const char* unknown : {"", "Caches", "caches ", "rm"}) EXPECT_EQ(ParseCandidateKind(unknown), std::nullopt);
}

TEST(Candidate, AllIsPathsOrPath) {
  EXPECT_EQ((Candidate{.path = "/a"}.all()), std::vector<std::string>{"/a"});
  EXPECT_EQ((Candidate{.path = "/a", .paths = {"/b", "/c"}}.all()), (std::vector<std::string>{"/b", "/c"}));
}

}  // namespace
}  // namespace nuvra
