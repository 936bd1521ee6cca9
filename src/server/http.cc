#include "server/http.h"

#include "base/json.h"

namespace nuvra {

std::string Request::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldASCII(h.name, name)) return h.value;
  }
  return "";
}

bool Request::hasHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFoldASCII(h.name, name)) return true;
  }
  return false;
}

void Reply::setHeader(std::string_view name, std::string value) {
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
