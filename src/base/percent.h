// Percent-decoding of request paths and query texts.
//
// Thread-safety: pure functions.
#ifndef NUVRA_BASE_PERCENT_H_
#define NUVRA_BASE_PERCENT_H_

#include <string>
#include <string_view>

namespace nuvra {

// Decodes %XX escapes into bytes. A "%" not followed by two hex digits is kept as it is.
// With plus_is_space (form encoding, as in query texts) a "+" becomes a space.
std::string PercentDecode(std::string_view s, bool plus_is_space = false);

}  // namespace nuvra

#endif  // NUVRA_BASE_PERCENT_H_
