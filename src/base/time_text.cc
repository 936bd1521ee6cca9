/*
 * Converts between clock times and text. Formatting splits a time into whole seconds and leftover
 * nanoseconds, then takes the local fields and zone offset from localtime_r. Parsing needs no time
 * zone data: it checks the fields by hand, turns the date into a day count by arithmetic and
 * subtracts the written offset. The formatters return an empty string when the local time cannot
 * be computed, and the parser returns nothing for text it rejects.
 */
#include "base/time_text.h"

#include <time.h>

#include <cstdint>
#include <cstdio>

namespace nuvra {

namespace {

using namespace std::chrono;

struct Split {
  int64_t secs;
  int64_t nanos;  // 0 .. 999,999,999
};

// Rounds down rather than towards zero, so that nanos stays non-negative before 1970: half a
// second before the epoch, -500,000,000 ns, becomes {-1, 500,000,000}.
Split split(system_clock::time_point t) {
  int64_t ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t s = ns / 1000000000, r = ns % 1000000000;
  if (r < 0) {
    r += 1000000000;
    --s;
  }
  return {s, r};
}

bool localParts(int64_t secs, struct tm* tm) {
  time_t tt = static_cast<time_t>(secs);
  return localtime_r(&tt, tm) != nullptr;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counting years from March puts the leap day last, where it shifts no other month. For
  // 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135,080, and 584,388 + 135,080 -
  // 719,468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool digits(std::string_view s, size_t at, size_t n, int64_t* out) {
  if (at + n > s.size()) return false;
  int64_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

std::string formatRFC3339(system_clock::time_point t, bool fraction) {
  Split sp = split(t);
  struct tm tm {};
  if (!localParts(sp.secs, &tm)) return "";
  char buf[80];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf, static_cast<size_t>(n));
  // A non-zero value has a non-zero digit, which stops the trimming before it reaches the dot:
  // 120,000,000 becomes ".12".
  if (fraction && sp.nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(sp.nanos));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
  } else {
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, off / 3600, (off / 60) % 60);
    out += buf;
  }
  return out;
}

std::optional<system_clock::time_point> parseRFC3339(std::string_view s) {
  int64_t Y, M, D, h, m, sec;
  // The length test has to come before the separators are indexed; once it passes, positions 0 to
  // 18 exist.
  if (!digits(s, 0, 4, &Y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, &M) || s[7] != '-' ||
      !digits(s, 8, 2, &D) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, &h) || s[13] != ':' ||
      !digits(s, 14, 2, &m) || s[16] != ':' || !digits(s, 17, 2, &sec))
    return std::nullopt;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
  if (M < 1 || M > 12 || D < 1 || D > kDays[M - 1] + (M == 2 && leap) || h > 23 || m > 59 || sec > 59)
    return std::nullopt;
  size_t i = 19;
  int64_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    size_t n = i - start;
    if (n < 1 || n > 9) return std::nullopt;
    digits(s, start, n, &nanos);
    // Scales to nanoseconds by the number of digits given: ".5" reads as 5 and is multiplied by
    // ten eight times, giving 500,000,000.
    for (size_t k = n; k < 9; ++k) nanos *= 10;
  }
  int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int64_t oh, om;
    if (!digits(s, i + 1, 2, &oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, &om) || oh > 23 ||
        om > 59)
      return std::nullopt;
    // A positive offset means local time is ahead of UTC, so it is subtracted below:
    // 04:16:40+01:00 is 03:16:40 UTC.
    offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  int64_t secs = daysFromCivil(Y, M, D) * 86400 + h * 3600 + m * 60 + sec - offset;
  // The clock counts nanoseconds in 64 bits: about 292 years either side of 1970.
  constexpr int64_t kLimit = INT64_MAX / 1000000000 - 1;
  if (secs > kLimit || secs < -kLimit) return std::nullopt;
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(secs) + nanoseconds(nanos)));
}

std::string compactStamp(system_clock::time_point t) {
  struct tm tm {};
  if (!localParts(split(t).secs, &tm)) return "";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace nuvra
