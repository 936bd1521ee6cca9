// Exclusion patterns in gitignore syntax, matched against paths relative to a root.
//
// A pattern is one gitignore line: "*" matches any run of bytes but "/", "?" one byte but
// "/", "[...]" one byte of a set ("[!...]" or "[^...]" for its complement, "a-z" ranges),
// "\" takes the next byte literally; a segment "**" matches any number of folders ("a/**"
// everything below a, but not a itself); a trailing "/" limits the pattern to folders; a
// leading "!" re-includes what an earlier pattern excluded. A pattern holding a "/" (other
// than a trailing one) is anchored at the root; one without matches the last element at
// any depth. Trailing unescaped spaces are dropped, as git does.
//
// The patterns come from the user and the paths from scanned disks: both are untrusted.
// Parsing bounds a pattern's length; matching is by hand, without regular expressions or
// recursion, in time bounded by the product of the pattern's and the path's lengths.
//
// Thread-safety: plain values; const methods are safe from any thread.
#ifndef NUVRA_BASE_IGNORE_PATTERN_H_
#define NUVRA_BASE_IGNORE_PATTERN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace nuvra {

// Longest pattern accepted, in bytes.
inline constexpr size_t kMaxIgnorePattern = 1024;
// Most patterns an IgnoreList holds.
inline constexpr size_t kMaxIgnorePatterns = 500;

struct IgnorePattern {
  std::string text;               // as given
  std::vector<std::string> segs;  // glob segments; "**" stands for any number of folders
  bool negate = false;            // "!": re-includes
  bool dirOnly = false;           // trailing "/": folders only
};

// The pattern of text, or why it is not one (the reason is shown to the user as it is).
Result<IgnorePattern> ParseIgnorePattern(std::string_view text);

// Whether pattern p matches rel itself ("a/b/c": relative, "/"-separated, no leading or
// trailing "/"); isDir tells whether rel is a folder. Ancestors are not looked at.
bool MatchesIgnorePattern(const IgnorePattern& p, std::string_view rel, bool isDir);

// An ordered list of patterns: the last one that matches a path decides.
class IgnoreList {
 public:
  IgnoreList() = default;
  // The patterns of texts that parse, in order; the others are left out.
  explicit IgnoreList(const std::vector<std::string>& texts);

  bool empty() const { return patterns_.empty(); }
  // The patterns kept, in order.
  const std::vector<IgnorePattern>& patterns() const { return patterns_; }

  // Whether rel is excluded, taking its ancestors as not excluded: the way a walk asks,
  // one level at a time, never entering an excluded folder.
  bool Excludes(std::string_view rel, bool isDir) const;
  // The pattern that decides rel (the last one matching it, ancestors not looked at), or
  // none when no pattern matches. A deciding "!" pattern means rel is not excluded, so
  // Excludes(rel, isDir) is DecidedBy(rel, isDir) && !DecidedBy(rel, isDir)->negate.
  // Slower than Excludes for paths no pattern keeps out: meant for the few that are.
  const IgnorePattern* DecidedBy(std::string_view rel, bool isDir) const;
  // Whether rel or one of its ancestors (folders) is excluded.
  bool ExcludesPath(std::string_view rel, bool isDir) const;

 private:
  std::vector<IgnorePattern> patterns_;
};

}  // namespace nuvra

#endif  // NUVRA_BASE_IGNORE_PATTERN_H_
