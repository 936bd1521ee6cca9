// Readers for what outside programs print: sizes and time stamps, docker's usage report,
// Homebrew's dry run, the property-list text of `defaults`, the date of `mdls` and the
// snapshot list of `tmutil`.
//
// All input is untrusted text. Every reader takes any bytes, never throws, runs in time
// linear in the input (RE2 only; JSON through a depth-bounded parser whose objects are
// hash- or tree-indexed, never a linear key search) and keeps at most what it returns.
//
// Thread-safety: pure functions, safe from any thread.
#ifndef NUVRA_DISCOVER_TOOL_PARSE_H_
#define NUVRA_DISCOVER_TOOL_PARSE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nuvra {

// A printed size such as "1.2GB (50%)", "1,234.5MB" or "512 kB": trimmed, cut at the first
// space after the first character, commas removed, then a number followed by one of
// "TB", "GB", "MB", "KB", "kB", "B", multiplied by unit once per power. 0 when the text
// has no such suffix or no number before it. Results beyond the 64-bit range are clamped.
int64_t humanBytes(std::string_view text, double unit);

// An RFC 3339 time stamp ("2024-05-01T10:20:30Z", "2024-05-01T10:20:30.5+02:00") as Unix
// seconds (fractions dropped); 0 when the text is not one.
int64_t parseTime(std::string_view text);

// The date `mdls -raw` prints, "2024-05-01 10:20:30 +0000" (after trimming), as Unix
// seconds; 0 for anything else, such as "(null)".
int64_t parseMdlsDate(std::string_view text);

// One line of `docker system df --format '{{json .}}'`.
struct DockerUsage {
  std::string type;         // "Images", "Containers", "Build Cache", ...
  std::string reclaimable;  // as printed, such as "1.2GB (50%)"
};
// Every line that is one JSON object whose "Type" and "Reclaimable" (any case) are texts
// or absent. Lines that do not parse are skipped.
std::vector<DockerUsage> parseDockerUsage(std::string_view text);

// Bytes of the first "free approximately <size>" in Homebrew's dry-run output, read with
// unit 1024 after the white space inside the size is removed; 0 when there is none.
int64_t brewEstimate(std::string_view text);

// CFBundleIdentifier and CFBundleExecutable of a bundle's property list as `defaults read`
// prints it. The last line of each wins; values are trimmed; empty when absent.
struct BundleInfo {
  std::string identifier;
  std::string executable;
};
BundleInfo parseBundleInfo(std::string_view text);

// The number of lines of `tmutil listlocalsnapshots` output that, trimmed, begin with
// "com.apple.".
int64_t countSnapshots(std::string_view text);

// Decodes a JSON document from a tool: the whole text must be one value, nesting is
// bounded. nullopt when it does not parse. Objects keep the last of repeated keys.
std::optional<nlohmann::json> decodeToolJson(std::string_view text);

// Case-insensitive member lookups on a decoded object, for tools whose key spelling varies.
// An exact-case key wins over other spellings. Each returns false when the member exists
// with another type (null counts as absent and leaves *out unchanged).
const nlohmann::json* member(const nlohmann::json& obj, std::string_view key);
bool memberText(const nlohmann::json& obj, std::string_view key, std::string* out);
bool memberInt(const nlohmann::json& obj, std::string_view key, int64_t* out);
bool memberBool(const nlohmann::json& obj, std::string_view key, bool* out);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_TOOL_PARSE_H_
