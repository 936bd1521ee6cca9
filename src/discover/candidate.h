// A candidate: one thing the user may clean, as discovery finds it and as the registry
// keeps it under its id. Never shown to the user.
//
// The kind says what cleaning does with it. Inside the program a kind is a
// `CandidateKind`; it becomes text only where it is written out (the snapshot, the cleanup
// log) and is read back from there with `ParseCandidateKind`.
//
// Thread-safety: plain values and pure functions.
#ifndef NUVRA_DISCOVER_CANDIDATE_H_
#define NUVRA_DISCOVER_CANDIDATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

// Candidate kinds, their texts, and what the cleaning engine does with each.
enum class CandidateKind {
  kCaches,        // "caches": removes path
  kNodeModules,   // "nodeModules": removes path
  kArtifacts,     // "artifacts": removes path
  kNodeVersions,  // "nodeVersions": removes path
  kCatalog,       // "catalog": removes paths, or path
  kTool,          // "tool": runs tool (allow-listed)
  kInstaller,     // "installer": path to the Trash only
  kApp,           // "app": paths to the Trash only
  kReview,        // "review": refused
  // Kinds minted by the service itself rather than by discovery.
  kBigFiles,  // "bigFiles": a big file of the tree walk, to the Trash only
  kExplore,   // "explore": a folder marked on the disk map, to the Trash only
};

// The kind's text.
std::string_view CandidateKindText(CandidateKind kind);
// The kind whose text is exactly text, or nullopt.
std::optional<CandidateKind> ParseCandidateKind(std::string_view text);

struct Candidate {
  std::string path;  // the main path, as the user sees it
  CandidateKind kind = CandidateKind::kCaches;
  std::vector<std::string> paths;  // when not empty, removed instead of path
  int64_t scannedSize = 0;         // measured when found
  std::vector<std::string> tool;   // when not empty, the owning tool's argv; argv[0] absolute
  std::string guard;               // when not empty, a process that must not run

  // paths when not empty, else {path}.
  std::vector<std::string> all() const;

  bool operator==(const Candidate&) const = default;
};

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_CANDIDATE_H_
