/*
 * Splits, joins and trims paths as plain bytes, and lists folders. Apart from JoinPath, the text
 * helpers return views, mostly into the caller's buffer, so that buffer must outlive the result.
 * BaseName and Parent first drop trailing slashes through one shared helper, then cut at the last
 * slash.
 */
#include "base/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace nuvra {
namespace {

// Stops at one character, so "//" becomes "/" and the root never turns into an empty path.
std::string_view withoutTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
  // Also guards out.back() below, which needs a non-empty string.
  if (dir.empty()) return "";
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string_view BaseName(std::string_view path) {
  std::string_view p = withoutTrailingSlashes(path);
  // LastElement would return "" for the root.
  if (p == "/") return p;
  return LastElement(p);
}

std::string_view LastElement(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Parent(std::string_view path) {
  std::string_view p = withoutTrailingSlashes(path);
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The only slash is the leading one, as in "/a"; cutting there would give "" instead of the
  // root.
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::vector<Listed>> ListFolder(const std::string& path) {
  if (path.empty()) return std::nullopt;
  DIR* d = opendir(path.c_str());
  if (!d) return std::nullopt;
  std::vector<Listed> out;
  while (struct dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    Listed l;
    l.name = std::string(name);
    // Some file systems do not report a type. lstat does not follow links, so a link to a folder
    // still counts as no folder here; an entry that cannot be examined does too.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      l.dir = lstat(JoinPath(path, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      l.dir = e->d_type == DT_DIR;
    }
    out.push_back(std::move(l));
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return out;
}

}  // namespace nuvra
