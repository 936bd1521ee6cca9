/*
 * Answers whether a path is kept out by rewriting it relative to each root it lies below and
 * handing that to the pattern list. Such matching works on the strings alone, and a path below
 * none of the roots is not excluded. The one disk access is the climb towards "/" in search of a
 * keep mark, which uses neither patterns nor roots.
 */
#include "scan/exclusions.h"

#include <sys/stat.h>

#include <utility>

namespace nuvra {

Exclusions::Exclusions(const std::vector<std::string>& texts, std::vector<std::string> roots)
    : patterns(texts), roots(std::move(roots)) {}

bool RelativeBelow(std::string_view root, std::string_view path, std::string_view* rel) {
  if (root == "/") {
    if (path.size() < 2 || path[0] != '/') return false;
    *rel = path.substr(1);
    return true;
  }
  // The length test refuses the root itself and keeps path[root.size()] in range; the slash test
  // stops "/a" from claiming "/ab/c".
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/') {
    return false;
  }
  *rel = path.substr(root.size() + 1);
  return true;
}

bool Exclusions::Excludes(const std::string& path, bool isDir) const {
  if (patterns.empty()) return false;
  for (const std::string& root : roots) {
    std::string_view rel;
    if (RelativeBelow(root, path, &rel) && patterns.ExcludesPath(rel, isDir)) return true;
  }
  return false;
}

bool Exclusions::ExcludesFolder(const std::string& path) const {
  if (patterns.empty()) return false;
  for (const std::string& root : roots) {
    std::string_view rel;
    if (RelativeBelow(root, path, &rel) && patterns.Excludes(rel, true)) return true;
  }
  return false;
}

ExclusionCause Exclusions::CauseOfFolder(const std::string& path) const {
  ExclusionCause out;
  size_t innermost = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    std::string_view rel;
    // Roots that pass RelativeBelow are all ancestors of the same path, so a longer one lies
    // deeper and comparing lengths finds the innermost.
    if (!RelativeBelow(roots[i], path, &rel) || (out.pattern && roots[i].size() <= innermost)) continue;
    const IgnorePattern* p = patterns.DecidedBy(rel, true);
    if (p && !p->negate) {
      out = ExclusionCause{p, i};
      innermost = roots[i].size();
    }
  }
  return out;
}

std::string Exclusions::ExcludedFolderOf(const std::string& path, bool isDir) const {
  if (patterns.empty()) return "";
  std::string_view best;
  for (const std::string& root : roots) {
    std::string_view rel;
    if (!RelativeBelow(root, path, &rel)) continue;
    // The folders above path, outermost first; a shorter one found under another root wins.
    for (size_t i = rel.find('/'); i != std::string_view::npos; i = rel.find('/', i + 1)) {
      // Dropping rel from path leaves the root with its slash: for "/r/a/b/c" below "/r", 8 - 5 +
      // 1 = 4 bytes, "/r/a".
      std::string_view folder(path.data(), path.size() - rel.size() + i);
      if (!best.empty() && folder.size() >= best.size()) break;
      if (patterns.Excludes(rel.substr(0, i), true)) {
        best = folder;
        break;
      }
    }
    if (isDir && best.empty() && patterns.Excludes(rel, true)) best = path;
  }
  return std::string(best);
}

std::string KeptFolderOf(const std::string& path) {
  // The climb ends only at "/", which a relative path would never reach.
  if (path.empty() || path[0] != '/') return "";
  std::string dir = path;
  for (;;) {
    std::string mark = dir == "/" ? "/" + std::string(kKeepMark) : dir + "/" + std::string(kKeepMark);
    struct stat st;
    if (lstat(mark.c_str(), &st) == 0) return dir;
    if (dir == "/") return "";
    size_t slash = dir.rfind('/');
    // "/a/b" shrinks to "/a", and "/a" to "/" rather than to an empty text.
    dir.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace nuvra
