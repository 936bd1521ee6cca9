/*
 * Looks up headers by name without regard to ASCII case, taking the first match, and reads query
 * parameters straight from the undecoded query on each call.
 */
#include "server/http.h"

#include "base/json.h"
#include "base/percent.h"

namespace nuvra {

std::string Request::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldASCII(h.name, name)) return h.value;
  }
  return "";
}

// Tells an absent header from one with an empty value, for which header() returns the same "".
bool Request::hasHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldASCII(h.name, name)) return true;
  }
  return false;
}

std::optional<std::string> Request::param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its value: "a=1%262"
    // gives "1&2" for "a".
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq), true) != name) continue;
    return eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

void Reply::setHeader(std::string_view name, std::string value) {
  // Erasing first leaves one field of that name, moved to the end and spelled as in this call.
  std::erase_if(headers, [&](const HeaderField& h) { return EqualFoldASCII(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

std::string Reply::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldASCII(h.name, name)) return h.value;
  }
  return "";
}

}  // namespace nuvra
