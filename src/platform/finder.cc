/*
 * Builds file URIs byte by byte, so a multi-byte character yields one escape per byte.
 */
#include "platform/finder.h"

#include <cstdio>

namespace nuvra {

std::string FileURI(const std::string& path) {
  std::string out = "file://";
  // Unsigned, since a negative char would be sign-extended and print as more than two hex digits.
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
                 c == '_' || c == '~' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace nuvra
