// Times as text: RFC 3339 in the machine's local zone (files and reports), and the compact
// stamp of crash report names.
//
// Thread-safety: pure functions (the local zone is read through localtime_r).
#ifndef NUVRA_BASE_TIME_TEXT_H_
#define NUVRA_BASE_TIME_TEXT_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra {

// "2026-12-15T04:16:40+01:00" in the local zone ("Z" when the offset is zero). With
// fraction, up to nine fractional digits of the second follow the seconds, trailing zeros
// dropped and none when the fraction is zero.
std::string formatRFC3339(std::chrono::system_clock::time_point t, bool fraction);

// Reads RFC 3339 text: date, "T" (or "t"), time, an optional fraction of one to nine
// digits, then "Z" (or "z") or a +hh:mm / -hh:mm offset. Fields out of range, other forms
// and times the clock cannot hold give nothing.
std::optional<std::chrono::system_clock::time_point> parseRFC3339(std::string_view text);

// "20261215-041640": local date and time, zero-padded.
std::string compactStamp(std::chrono::system_clock::time_point t);

}  // namespace nuvra

#endif  // NUVRA_BASE_TIME_TEXT_H_
