/*
 * Wraps a request handler in a check of the Host or Origin header, calling the wrapped handler on
 * a match and answering 403 without it otherwise. Host passes through splitHost and lower before
 * it is compared with a fixed list of names. Origin passes through urlHost, whose result must
 * equal the raw Host value, so case and port count there. Both parsers report text they cannot
 * read as nullopt, which localHostOnly answers by keeping the whole value and sameOriginOnly by
 * refusing.
 */
#include "server/guards.h"

#include <utility>

#include "server/json_io.h"

namespace nuvra {

namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True for empty text too, which lets validAuthorityHost accept a host with no port or with a bare
// trailing colon.
bool allDigits(std::string_view s) {
  for (char c : s) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Characters a URL's host may hold as written (besides letters, digits and %-escapes).
bool hostChar(char c) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail the
  // comparison.
  if (isAlpha(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80) return true;
  return std::string_view("-_.~!$&'()*+,;=:[]<>\"%").find(c) != std::string_view::npos;
}

// Whether host ("name", "name:port", "[v6]" or "[v6]:port") is well formed as written.
bool validAuthorityHost(std::string_view host) {
  for (char c : host) {
    if (!hostChar(c)) return false;
  }
  std::string_view port;
  // In the bracketed form the port is sought only after ']', since the colons inside belong to the
  // address.
  if (!host.empty() && host[0] == '[') {
    size_t end = host.find(']');
    if (end == std::string_view::npos) return false;
    std::string_view after = host.substr(end + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
  }
  return allDigits(port);
}

}  // namespace

std::optional<std::string> splitHost(std::string_view hp) {
  size_t colon = hp.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;  // no port
  std::string_view host;
  if (!hp.empty() && hp[0] == '[') {
    size_t end = hp.find(']');
    // The last colon must directly follow ']'. In "[::1]:1313" they stand at 5 and 4, giving
    // "::1"; in "[::1]" the last colon is at 2, so the result is nullopt.
    if (end == std::string_view::npos || end + 1 != colon) return std::nullopt;
    host = hp.substr(1, end - 1);
    if (hp.substr(end + 1).find('[') != std::string_view::npos) return std::nullopt;
  } else {
    host = hp.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return std::nullopt;  // too many colons
    if (host.find('[') != std::string_view::npos) return std::nullopt;
  }
  if (hp.substr(colon).find(']') != std::string_view::npos) return std::nullopt;
  return std::string(host);
}

std::optional<std::string> urlHost(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string_view rest = url.substr(0, url.find('#'));
  // Scheme: a letter, then letters, digits, "+", "-" or ".", up to the first ":".
  if (!rest.empty() && rest[0] == ':') return std::nullopt;
  bool hasScheme = false;
  // Text such as "localhost:1313" reads as scheme "localhost" with "1313" left over, so it ends as
  // "" and not as a host.
  if (!rest.empty() && isAlpha(rest[0])) {
    size_t i = 1;
    while (i < rest.size() &&
           (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
      ++i;
    if (i < rest.size() && rest[i] == ':') {
      hasScheme = true;
      rest = rest.substr(i + 1);
    }
  }
  rest = rest.substr(0, rest.find('?'));
  if (!hasScheme) {
    // A relative reference: no authority unless it starts with "//"; a colon in its first
    // segment cannot be told from a scheme and does not parse.
    std::string_view first = rest.substr(0, rest.find('/'));
    if (rest.rfind("//", 0) != 0 && first.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (rest.rfind("//", 0) != 0) return std::string();
  std::string_view authority = rest.substr(2);
  // Cut at the path first, so that an '@' in the path is not taken for the end of the user
  // information.
  authority = authority.substr(0, authority.find('/'));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (!validAuthorityHost(authority)) return std::nullopt;
  return std::string(authority);
}

Handler localHostOnly(Handler next) {
  return [next = std::move(next)](const Request& r, Reply& w) {
    std::string host = r.header("Host");
    if (auto h = splitHost(host)) host = *h;
    host = lower(std::move(host));
    // Both "::1" and "[::1]" are listed because splitHost gives nullopt for either and the value
    // arrives here whole.
    if (host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]") {
      next(r, w);
      return;
    }
    writeErr(w, 403, "NUVRA answers only on localhost");
  };
}

Handler sameOriginOnly(Handler next) {
  return [next = std::move(next)](const Request& r, Reply& w) {
    std::string origin = r.header("Origin");
    if (origin.empty()) {
      next(r, w);
      return;
    }
    auto host = urlHost(origin);
    if (!host || *host != r.header("Host")) {
      writeErr(w, 403, "cross-origin request refused");
      return;
    }
    next(r, w);
  };
}

}  // namespace nuvra
