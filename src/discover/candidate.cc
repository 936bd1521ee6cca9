/*
 * Translates candidate kinds to text and back through a single table, so a text written out reads
 * back as the same kind.
 */
#include "discover/candidate.h"

#include <utility>

namespace nuvra {

namespace {

// A new kind needs an entry here; without one its text is "", which does not parse back.
constexpr std::pair<CandidateKind, std::string_view> kKindTexts[] = {
    {CandidateKind::kCaches, "caches"},       {CandidateKind::kNodeModules, "nodeModules"},
    {CandidateKind::kArtifacts, "artifacts"}, {CandidateKind::kNodeVersions, "nodeVersions"},
    {CandidateKind::kCatalog, "catalog"},     {CandidateKind::kTool, "tool"},
    {CandidateKind::kInstaller, "installer"}, {CandidateKind::kApp, "app"},
    {CandidateKind::kReview, "review"},       {CandidateKind::kBigFiles, "bigFiles"},
    {CandidateKind::kExplore, "explore"},
};

}  // namespace

std::string_view CandidateKindText(CandidateKind kind) {
  for (const auto& [k, text] : kKindTexts) {
    if (k == kind) return text;
  }
  return "";
}

std::optional<CandidateKind> ParseCandidateKind(std::string_view text) {
  for (const auto& [k, t] : kKindTexts) {
    if (t == text) return k;
  }
  return std::nullopt;
}

// Returns either paths or path, not both: a filled paths replaces the main path.
std::vector<std::string> Candidate::all() const {
  if (!paths.empty()) return paths;
  return {path};
}

}  // namespace nuvra
