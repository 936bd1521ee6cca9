// JSON encoding and decoding with the rules every reply and stored file of the program follows.
//
// Two value types:
//  - `Json` (nlohmann::json) keeps object keys sorted in ascending byte order: use it for
//    replies built as maps (the status report, the settings reply, error objects).
//  - `OrderedJson` (nlohmann::ordered_json) keeps keys in insertion order: use it for records
//    that are encoded in field order (`Node`, `Cleanup`, the settings file).
//
// Encoding (`Encode`, `EncodeIndented`) never fails and never throws: invalid UTF-8 in any
// text or key (file names are bytes) is written as U+FFFD, and "<", ">", "&", U+2028 and
// U+2029 are written as the escapes \u003c, \u003e, \u0026, \u2028 and \u2029 so that a
// reply can never be read as markup. Never call nlohmann's dump() directly: it throws on
// invalid UTF-8 by default.
//
// Decoding (`DecodeFirst`, `DecodeWhole`) never throws either. Request records are read
// with the `Field*` helpers: keys match without regard to ASCII case, the last matching
// key in the document wins, unknown keys are ignored, null leaves a text or a number as
// it was (and a list empty), and a value of another type is an error.
//
// Thread-safety: free functions on values; safe from any thread.
#ifndef NUVRA_BASE_JSON_H_
#define NUVRA_BASE_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/status.h"

namespace nuvra {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that decoding accepts.
inline constexpr int kMaxJsonDepth = 1000;

// Compact text of v, with the escapes and U+FFFD replacement described above.
std::string Encode(const Json& v);
std::string Encode(const OrderedJson& v);
// Indented text (indent spaces per level, one key per line, no trailing line break).
std::string EncodeIndented(const Json& v, int indent);
std::string EncodeIndented(const OrderedJson& v, int indent);

// Rewrites "<", ">", "&", U+2028 and U+2029 in encoded JSON text to their \u escapes. Exact
// on any output of nlohmann's dump: those characters can only occur inside strings.
void EscapeMarkup(std::string& encoded);

// Decodes the first JSON value of text; whatever follows it is not looked at. Fails on
// empty text, malformed JSON and nesting deeper than kMaxJsonDepth. Objects keep their
// keys in document order (a key repeated exactly keeps its first place and last value).
Result<OrderedJson> DecodeFirst(std::string_view text);
// Decodes text that must hold exactly one JSON value (white space around it is allowed).
Result<OrderedJson> DecodeWhole(std::string_view text);
// Like DecodeWhole, into a tree whose objects keep their keys sorted.
Result<Json> DecodeWholeSorted(std::string_view text);

// ASCII case-insensitive equality, as used for request keys.
bool EqualFoldASCII(std::string_view a, std::string_view b);

// Field readers for request records and stored files. obj must be an object; each looks
// at every key of obj that equals key without regard to ASCII case, in document order,
// so the last match wins. A missing key leaves *out as it was.
//  - FieldText: a string; null leaves *out unchanged.
//  - FieldInt: an integer that fits int64 (1.0 or 1e3 are not integers); null leaves *out.
//  - FieldBool: true/false; null leaves *out.
//  - FieldTexts: a list of strings (a null element reads as ""); null empties *out and
//    sets *isNull when given. *present (when given) tells whether any key matched.
// A value of another type is an error naming the key; *out then keeps its earlier value.
Status FieldText(const OrderedJson& obj, std::string_view key, std::string* out);
Status FieldInt(const OrderedJson& obj, std::string_view key, int64_t* out);
Status FieldBool(const OrderedJson& obj, std::string_view key, bool* out);
Status FieldTexts(const OrderedJson& obj, std::string_view key, std::vector<std::string>* out, bool* isNull = nullptr,
                  bool* present = nullptr);

// A list of texts as JSON: null when empty and emptyAsNull, else an array.
Json TextsOrNull(const std::vector<std::string>& texts, bool emptyAsNull = true);

}  // namespace nuvra

#endif  // NUVRA_BASE_JSON_H_
