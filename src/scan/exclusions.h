// What the user keeps out of this program: keep marks and exclusion patterns.
//
// - A keep mark is an entry named ".nuvrakeep" (any type, any content) in a folder: the
//   folder is still measured, but neither it nor anything inside it is ever offered for
//   cleaning or cleaned.
// - Exclusions are the settings' "exclude" patterns (base/ignore_pattern.h), matched
//   against paths relative to each scan root and each developer root: an excluded folder
//   is neither walked nor searched.
//
// Thread-safety: Exclusions is a plain value, its const methods safe from any thread;
// the functions look at the file system's current state.
#ifndef NUVRA_SCAN_EXCLUSIONS_H_
#define NUVRA_SCAN_EXCLUSIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/ignore_pattern.h"

namespace nuvra {

// The name of a keep mark.
inline constexpr std::string_view kKeepMark = ".nuvrakeep";

// What kept a folder out: the pattern that decided, and the index in Exclusions::roots of the
// root it was matched against. No pattern when the folder is not excluded.
struct ExclusionCause {
  const IgnorePattern* pattern = nullptr;
  size_t root = 0;
};

struct Exclusions {
  IgnoreList patterns;
  std::vector<std::string> roots;  // absolute, cleaned: the scan roots and developer roots

  Exclusions() = default;
  Exclusions(const std::vector<std::string>& texts, std::vector<std::string> roots);

  bool empty() const { return patterns.empty(); }
  // Whether path (absolute, cleaned) is excluded: for some root strictly above it, the
  // path relative to that root, or one of its folders, is excluded. A root itself never is.
  bool Excludes(const std::string& path, bool isDir) const;
  // Whether the folder at path is excluded when its folders below the roots are not (the
  // way a walk asks, one level at a time): only its own path is matched.
  bool ExcludesFolder(const std::string& path) const;
  // Why ExcludesFolder(path) holds: of the roots under which a pattern excludes the folder,
  // the innermost (the most specific account), and the pattern that decided there. Slower
  // than ExcludesFolder: asked only for the folders it keeps out.
  ExclusionCause CauseOfFolder(const std::string& path) const;
  // The outermost folder at or above path (absolute, cleaned) that keeps it out the way
  // Excludes(path, isDir) does, or "" when none does (path is not excluded, or is a file
  // that a pattern names itself).
  std::string ExcludedFolderOf(const std::string& path, bool isDir) const;
};

// path relative to root ("a/b"), when path lies strictly below root; both absolute and
// cleaned. False otherwise.
bool RelativeBelow(std::string_view root, std::string_view path, std::string_view* rel);

// The nearest folder at or above path (absolute, cleaned) that holds a keep mark, or "".
// Each level is looked at with lstat; links are not followed.
std::string KeptFolderOf(const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_SCAN_EXCLUSIONS_H_
