/*
 * Reads the text that command-line tools print: sizes, dates, Docker and Homebrew reports, bundle
 * properties, snapshot lists and JSON. The size and date readers answer 0 for text they cannot
 * read, so callers cannot tell that from a real zero. The JSON side has two layers: decodeToolJson
 * turns text into a document or nullopt, and the member functions then fetch typed values from an
 * object. They accept a missing or null key and fail only on a wrong type.
 */
#include "discover/tool_parse.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "base/json.h"
#include "base/path.h"

namespace nuvra {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080,
  // and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Unix seconds of a checked date and time with a zone offset in minutes east of UTC;
// nullopt when a field is out of range.
std::optional<int64_t> unixTime(int y, int mo, int d, int h, int mi, int s, int offMinutes) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  int maxDay = kDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0);
  // Hour 24 and a leap second written as 60 are refused as well.
  if (d > maxDay || h > 23 || mi > 59 || s > 59) return std::nullopt;
  // The offset is subtracted because local time east of UTC is ahead: 12:00 at +02:00 is 10:00
  // UTC.
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - int64_t{offMinutes} * 60;
}

// Reads a floating-point number that must fill the whole text (an optional sign, digits
// with an optional point, an optional exponent; "inf" and "nan" as well).
std::optional<double> parseFloat(std::string_view s) {
  // std::from_chars does not accept a leading '+', so it is removed here. The second sign is
  // checked because "+-5" would otherwise be read as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

int64_t clampToInt(double v) {
  if (std::isnan(v)) return 0;
  // As a double this constant rounds up to 2^63, the first value that no longer fits, so >= is
  // needed. Casting a double outside the range would be undefined behaviour.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

int64_t humanBytes(std::string_view text, double unit) {
  std::string_view s = TrimSpace(text);
  // Only the part before the first space counts: "800MB (10%)" is read as "800MB". "1.5 GB" loses
  // its unit this way and gives 0, so a caller must remove such a space first.
  if (size_t sp = s.find(' '); sp != std::string_view::npos && sp > 0) s = s.substr(0, sp);
  std::string t;
  t.reserve(s.size());
  for (char c : s) {
    // Commas are taken as thousands separators: "1,024MB" reads as 1024 MB.
    if (c != ',') t += c;
  }
  // "B" has to come last because the other suffixes end in it too; tried first, it would leave
  // "12M" of "12MB", which is not a number.
  static constexpr struct {
    std::string_view suffix;
    int power;
  } kSuffixes[] = {{"TB", 4}, {"GB", 3}, {"MB", 2}, {"KB", 1}, {"kB", 1}, {"B", 0}};
  std::string_view rest = t;
  int power = -1;
  for (const auto& sfx : kSuffixes) {
    if (rest.size() >= sfx.suffix.size() && rest.substr(rest.size() - sfx.suffix.size()) == sfx.suffix) {
      rest.remove_suffix(sfx.suffix.size());
      power = sfx.power;
      break;
    }
  }
  // A number without a unit is not taken as bytes; it gives 0.
  if (power < 0) return 0;
  std::optional<double> v = parseFloat(rest);
  if (!v) return 0;
  double bytes = *v;
  for (int i = 0; i < power; ++i) bytes *= unit;
  return clampToInt(bytes);
}

int64_t parseTime(std::string_view text) {
  // Fractions of a second are matched but dropped. "2024-01-02T03:04:05+02:00" is 01:04:05 UTC and
  // gives 1704157445.
  static const RE2 re(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:[.,]\d+)?(?:Z|([+-])(\d{2}):(\d{2}))$)");
  int y, mo, d, h, mi, s;
  // The offset groups are empty for "Z".
  std::string sign, ohText, omText;
  re2::StringPiece in(text.data(), text.size());
  if (!RE2::FullMatch(in, re, &y, &mo, &d, &h, &mi, &s, &sign, &ohText, &omText)) return 0;
  // The offset is captured as text because RE2 cannot read an empty group into an int and would
  // fail the match for "Z". With a sign present, the pattern guarantees two digits, so stoi cannot
  // throw.
  int oh = sign.empty() ? 0 : std::stoi(ohText);
  int om = sign.empty() ? 0 : std::stoi(omText);
  if (oh > 23 || om > 59) return 0;
  int off = (oh * 60 + om) * (sign == "-" ? -1 : 1);
  return unixTime(y, mo, d, h, mi, s, off).value_or(0);
}

int64_t parseMdlsDate(std::string_view text) {
  // The zone is mandatory in this form, so its groups can be read straight into ints.
  static const RE2 re(R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) ([+-])(\d{2})(\d{2})$)");
  std::string_view t = TrimSpace(text);
  int y, mo, d, h, mi, s, oh, om;
  std::string sign;
  if (!RE2::FullMatch(re2::StringPiece(t.data(), t.size()), re, &y, &mo, &d, &h, &mi, &s, &sign, &oh, &om)) {
    return 0;
  }
  if (oh > 23 || om > 59) return 0;
  int off = (oh * 60 + om) * (sign == "-" ? -1 : 1);
  return unixTime(y, mo, d, h, mi, s, off).value_or(0);
}

// Each line is a JSON document of its own. A line that does not decode, is not an object or holds
// a wrong type is skipped and the rest still count, unlike the simulator listings, which fail
// whole.
std::vector<DockerUsage> parseDockerUsage(std::string_view text) {
  std::vector<DockerUsage> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    std::optional<nlohmann::json> v = decodeToolJson(line);
    if (!v || !v->is_object()) continue;
    DockerUsage u;
    if (!memberText(*v, "Type", &u.type) || !memberText(*v, "Reclaimable", &u.reclaimable)) continue;
    out.push_back(std::move(u));
  }
  return out;
}

int64_t brewEstimate(std::string_view text) {
  static const RE2 re(R"(free approximately ([0-9.,]+\s?[KMGT]?B))");
  std::string size;
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re, &size)) return 0;
  std::string packed;
  for (char c : size) {
    // humanBytes cuts at the first space, so "1.5 GB" is packed to "1.5GB" before it is read; with
    // unit 1024 that gives 1610612736.
    if (!isSpace(c)) packed += c;
  }
  return humanBytes(packed, 1024);
}

BundleInfo parseBundleInfo(std::string_view text) {
  // (?m) lets ^ match at each line start. The value ends at a quote or semicolon, so quoted and
  // bare values both work.
  static const RE2 re(R"re((?m)^\s*(CFBundleIdentifier|CFBundleExecutable)\s*=\s*"?([^";]+)"?;)re");
  BundleInfo info;
  re2::StringPiece in(text.data(), text.size());
  std::string key, value;
  // Each match moves the start of the input past itself, which ends the loop; when a key occurs
  // twice, the later value wins.
  while (RE2::FindAndConsume(&in, re, &key, &value)) {
    std::string v(TrimSpace(value));
    if (key == "CFBundleIdentifier") {
      info.identifier = std::move(v);
    } else {
      info.executable = std::move(v);
    }
  }
  return info;
}

int64_t countSnapshots(std::string_view text) {
  int64_t n = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = TrimSpace(text.substr(0, nl));
    // The prefix is exactly ten characters long, and substr on a shorter line just yields a
    // shorter text, so headings and empty lines are not counted.
    if (line.substr(0, 10) == "com.apple.") ++n;
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return n;
}

std::optional<nlohmann::json> decodeToolJson(std::string_view text) {
  Result<Json> doc = DecodeWholeSorted(text);
  // nullopt means the text did not decode; the JSON text "null" decodes to a null value, which
  // callers treat separately.
  if (!doc.ok()) return std::nullopt;
  return std::move(doc.value());
}

// The pointer leads into obj and is valid only while obj lives unchanged.
const nlohmann::json* member(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto exact = obj.find(std::string(key));
  if (exact != obj.end()) return &*exact;
  const nlohmann::json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    // No break, so the last match in sorted key order wins: for "name", an object with "NAME" and
    // "Name" yields "Name", as capitals sort first.
    if (EqualFoldASCII(it.key(), key)) found = &*it;
  }
  return found;
}

bool memberText(const nlohmann::json& obj, std::string_view key, std::string* out) {
  const nlohmann::json* v = member(obj, key);
  // A missing or null key succeeds and leaves the output as the caller set it, so defaults in the
  // records survive.
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  *out = v->get_ref<const std::string&>();
  return true;
}

bool memberInt(const nlohmann::json& obj, std::string_view key, int64_t* out) {
  const nlohmann::json* v = member(obj, key);
  if (!v || v->is_null()) return true;
  // The parser stores non-negative integers as unsigned, so the range is checked here first; a
  // value above the int64_t maximum would turn negative in the conversion.
  if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    *out = static_cast<int64_t>(u);
    return true;
  }
  // Numbers with a fraction or exponent are stored as floating point and refused, even 1.0.
  if (!v->is_number_integer()) return false;
  *out = v->get<int64_t>();
  return true;
}

bool memberBool(const nlohmann::json& obj, std::string_view key, bool* out) {
  const nlohmann::json* v = member(obj, key);
  if (!v || v->is_null()) return true;
  // The numbers 0 and 1 do not pass for booleans.
  if (!v->is_boolean()) return false;
  *out = v->get<bool>();
  return true;
}

}  // namespace nuvra
