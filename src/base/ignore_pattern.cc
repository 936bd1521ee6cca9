#include "base/ignore_pattern.h"

#include <utility>

namespace nuvra {

namespace {

constexpr size_t npos = std::string_view::npos;

// The end of the bracket expression that opens at p[i] ("["), one past its "]"; npos when
// it is not closed.
size_t classEnd(std::string_view p, size_t i) {
  size_t k = i + 1;
  if (k < p.size() && (p[k] == '!' || p[k] == '^')) ++k;
  bool first = true;
  while (k < p.size()) {
    if (p[k] == ']' && !first) return k + 1;
    k += (p[k] == '\\' && k + 1 < p.size()) ? 2 : 1;
    first = false;
  }
  return npos;
}

// Whether byte c is in the bracket expression p[i, end).
bool inClass(std::string_view p, size_t i, size_t end, unsigned char c) {
  size_t k = i + 1;
  bool neg = false;
  if (p[k] == '!' || p[k] == '^') {
    neg = true;
    ++k;
  }
  bool hit = false;
  while (k < end - 1) {  // p[end - 1] is the closing "]"
    unsigned char lo = static_cast<unsigned char>(p[k]);
    if (lo == '\\') lo = static_cast<unsigned char>(p[++k]);
    ++k;
    unsigned char hi = lo;
    if (k + 1 < end - 1 && p[k] == '-') {
      ++k;
      hi = static_cast<unsigned char>(p[k]);
      if (hi == '\\') hi = static_cast<unsigned char>(p[++k]);
      ++k;
    }
    if (c >= lo && c <= hi) hit = true;
  }
  return hit != neg;
}

// Whether the token at p[*i] matches byte c; *len is the token's length. REQUIRES: p[*i]
// is not "*" and the segment was checked by checkSegment.
bool tokenMatches(std::string_view p, size_t i, unsigned char c, size_t* len) {
  switch (p[i]) {
    case '?':
      *len = 1;
      return true;
    case '\\':
      *len = 2;
      return static_cast<unsigned char>(p[i + 1]) == c;
    case '[': {
      size_t end = classEnd(p, i);
      *len = end - i;
      return inClass(p, i, end, c);
    }
    default:
      *len = 1;
      return static_cast<unsigned char>(p[i]) == c;
  }
}

// Whether glob segment p matches s. The classic single-star backtrack: on a mismatch the
// last "*" takes one more byte, so the time is at most |p| x |s|.
bool segmentMatches(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, starP = npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      starP = pi;
      starS = si;
      continue;
    }
    size_t len = 0;
    if (pi < p.size() && tokenMatches(p, pi, static_cast<unsigned char>(s[si]), &len)) {
      pi += len;
      ++si;
      continue;
    }
    if (starP == npos) return false;
    pi = starP;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Empty when seg is a well-formed glob segment, else why not.
std::string checkSegment(std::string_view seg) {
  for (size_t i = 0; i < seg.size();) {
    if (seg[i] == '\\') {
      if (i + 1 >= seg.size()) return "ends a folder name with a lone \\";
      i += 2;
    } else if (seg[i] == '[') {
      size_t end = classEnd(seg, i);
      if (end == npos) return "has an unclosed [ — write \\[ for a bracket";
      i = end;
    } else {
      ++i;
    }
  }
  return "";
}

std::vector<std::string_view> splitPath(std::string_view rel) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= rel.size()) {
    size_t j = rel.find('/', i);
    if (j == npos) j = rel.size();
    if (j > i) out.push_back(rel.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

Result<IgnorePattern> ParseIgnorePattern(std::string_view text) {
  if (text.size() > kMaxIgnorePattern) {
    return Status::Error("longer than " + std::to_string(kMaxIgnorePattern) + " bytes");
  }
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\0') return Status::Error("holds a line break or a NUL byte");
  }
  IgnorePattern p;
  p.text = std::string(text);
  std::string_view t = text;
  // Trailing spaces go unless the last one is escaped (preceded by an odd run of "\").
  while (!t.empty() && t.back() == ' ') {
    size_t slashes = 0;
    while (slashes + 1 < t.size() && t[t.size() - 2 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1) break;
    t.remove_suffix(1);
  }
  if (t.empty()) return Status::Error("is empty");
  if (t[0] == '#')
    return Status::Error("starts with # and would be a comment — write \\# for a name that starts with #");
  if (t[0] == '!') {
    p.negate = true;
    t.remove_prefix(1);
    if (t.empty()) return Status::Error("has nothing after !");
  }
  if (t.back() == '/') {
    p.dirOnly = true;
    t.remove_suffix(1);
  }
  const bool anchored = t.find('/') != npos;
  if (!t.empty() && t[0] == '/') t.remove_prefix(1);
  if (t.empty()) return Status::Error("matches nothing");

  if (!anchored) p.segs.emplace_back("**");
  size_t i = 0;
  while (i <= t.size()) {
    size_t j = t.find('/', i);
    if (j == npos) j = t.size();
    std::string_view seg = t.substr(i, j - i);
    i = j + 1;
    if (seg.empty()) return Status::Error("has an empty folder name (//)");
    if (seg == "." || seg == "..") return Status::Error("holds . or .. — patterns are relative to each root");
    if (std::string why = checkSegment(seg); !why.empty()) return Status::Error(why);
    if (seg == "**" && !p.segs.empty() && p.segs.back() == "**") continue;
    p.segs.emplace_back(seg);
  }
  return p;
}

bool MatchesIgnorePattern(const IgnorePattern& p, std::string_view rel, bool isDir) {
  if (p.dirOnly && !isDir) return false;
  const std::vector<std::string_view> path = splitPath(rel);
  const size_t P = p.segs.size(), S = path.size();
  // ok[i * (S + 1) + j]: segments i.. match path elements j.., filled from the end.
  std::vector<char> ok((P + 1) * (S + 1), 0);
  auto at = [&](size_t i, size_t j) -> char& { return ok[i * (S + 1) + j]; };
  at(P, S) = 1;
  for (size_t i = P; i-- > 0;) {
    for (size_t j = S + 1; j-- > 0;) {
      if (p.segs[i] == "**") {
        // A final "**" stands for what lies inside, so it needs at least one element.
        at(i, j) = i + 1 == P ? (j < S) : (at(i + 1, j) || (j < S && at(i, j + 1)));
      } else {
        at(i, j) = j < S && at(i + 1, j + 1) && segmentMatches(p.segs[i], path[j]);
      }
    }
  }
  return at(0, 0) != 0;
}

IgnoreList::IgnoreList(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (patterns_.size() == kMaxIgnorePatterns) break;
    if (Result<IgnorePattern> p = ParseIgnorePattern(t); p.ok()) patterns_.push_back(std::move(*p));
  }
}

bool IgnoreList::Excludes(std::string_view rel, bool isDir) const {
  bool out = false;
  for (const IgnorePattern& p : patterns_) {
    if (out == !p.negate) continue;  // this one could not change the verdict
    if (MatchesIgnorePattern(p, rel, isDir)) out = !p.negate;
  }
  return out;
}

const IgnorePattern* IgnoreList::DecidedBy(std::string_view rel, bool isDir) const {
  for (size_t i = patterns_.size(); i-- > 0;) {
    if (MatchesIgnorePattern(patterns_[i], rel, isDir)) return &patterns_[i];
  }
  return nullptr;
}

bool IgnoreList::ExcludesPath(std::string_view rel, bool isDir) const {
  if (patterns_.empty()) return false;
  for (size_t i = rel.find('/'); i != npos; i = rel.find('/', i + 1)) {
    if (i > 0 && Excludes(rel.substr(0, i), true)) return true;
  }
  return Excludes(rel, isDir);
}

}  // namespace nuvra
