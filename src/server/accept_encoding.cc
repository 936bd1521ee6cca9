/*
 * Chooses a content coding in two steps: the header is cut at commas into one integer quality per
 * coding, then the forms that exist are compared by quality. trim and parseQ serve the first step
 * and work on views into the caller's header. An item that can't be read is skipped and leaves the
 * quality it would have set unchanged.
 */
#include "server/accept_encoding.h"

#include <optional>

#include "base/json.h"  // EqualFoldASCII

namespace nuvra {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A quality value in thousandths: "0", "0.5", "1", "1.000". None when malformed.
std::optional<int> parseQ(std::string_view v) {
  if (v.empty() || (v[0] != '0' && v[0] != '1')) return std::nullopt;
  int q = (v[0] - '0') * 1000;
  v.remove_prefix(1);
  if (v.empty()) return q;
  // The dot is still in v, so size 4 means at most three digits. "1." passes and gives 1000.
  if (v[0] != '.' || v.size() > 4) return std::nullopt;
  int scale = 100;
  for (char c : v.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    // "0.25" adds 2 * 100 and then 5 * 10, giving 250.
    q += (c - '0') * scale;
    scale /= 10;
  }
  if (q > 1000) return std::nullopt;
  return q;
}

}  // namespace

ContentCoding ChooseCoding(std::string_view header, bool haveGzip, bool haveBrotli) {
  // Quality per coding in thousandths; -1 where the header does not name it.
  int gzip = -1, br = -1, identity = -1, any = -1;
  while (!header.empty()) {
    size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    size_t semi = item.find(';');
    std::string_view name = trim(item.substr(0, semi));
    int q = 1000;
    if (semi != std::string_view::npos) {
      std::string_view param = trim(item.substr(semi + 1));
      // Everything after the first semicolon is one parameter, so "gzip;q=0.5;x=1" reaches parseQ
      // as "0.5;x=1" and is dropped for its length.
      if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
      std::optional<int> parsed = parseQ(trim(param.substr(2)));
      if (!parsed) continue;
      q = *parsed;
    }
    if (EqualFoldASCII(name, "gzip") || EqualFoldASCII(name, "x-gzip")) {
      // A later item overwrites an earlier one: "gzip;q=0.2, x-gzip" ends at 1000.
      gzip = q;
    } else if (EqualFoldASCII(name, "br")) {
      br = q;
    } else if (EqualFoldASCII(name, "identity")) {
      identity = q;
    } else if (name == "*") {
      any = q;
    }
  }
  // Only -1 takes the value of "*"; an explicit 0 stays. "*;q=0.2, br;q=0" gives gzip 200 and br
  // 0.
  if (gzip < 0) gzip = any < 0 ? 0 : any;
  if (br < 0) br = any < 0 ? 0 : any;
  // Unnamed, identity is acceptable but preferred least: the fallback below.
  if (identity < 0) identity = any < 0 ? 0 : any;

  ContentCoding best = ContentCoding::kIdentity;
  int bestQ = 0;
  // The strict comparison with 0 rules out refused codings, and testing brotli first lets it keep
  // a tie.
  if (haveBrotli && br > bestQ) {
    best = ContentCoding::kBrotli;
    bestQ = br;
  }
  if (haveGzip && gzip > bestQ) {
    best = ContentCoding::kGzip;
    bestQ = gzip;
  }
  if (identity > bestQ) best = ContentCoding::kIdentity;
  return best;
}

std::string_view CodingName(ContentCoding c) {
  switch (c) {
    case ContentCoding::kGzip:
      return "gzip";
    case ContentCoding::kBrotli:
      return "br";
    case ContentCoding::kIdentity:
      break;
  }
  return "";
}

}  // namespace nuvra
