#include "clean/registry.h"

#include <charconv>

namespace nuvra {

std::string formatID(int64_t gen, int64_t seq) { return "s" + std::to_string(gen) + "-c" + std::to_string(seq); }

namespace {

// Reads an optionally signed decimal integer at the front of *s and advances past it.
bool readInt(std::string_view* s, int64_t* out) {
  std::string_view t = *s;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
  if (n == 0) return false;
  // Parse with the sign attached so that the most negative value still fits.
  std::string digits = (neg ? "-" : "") + std::string(t.substr(0, n));
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *out);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  t.remove_prefix(n);
  *s = t;
  return true;
}

}  // namespace

int64_t idGen(std::string_view id) {
  if (id.empty() || id[0] != 's') return -1;
  id.remove_prefix(1);
  int64_t gen = 0, seq = 0;
  if (!readInt(&id, &gen)) return -1;
  if (id.substr(0, 2) != "-c") return -1;
  id.remove_prefix(2);
  if (!readInt(&id, &seq)) return -1;
  return gen;
}

}  // namespace nuvra
