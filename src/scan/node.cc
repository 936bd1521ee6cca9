/*
 * Turns scan results into JSON and back without losing path bytes that JSON text cannot hold.
 * Encoding adds a percent-escaped copy of a path whose shown form is ambiguous, and decoding
 * prefers that copy to the shown path. Decoding is one template, so both JSON flavours follow the
 * same rules; it stops at the first wrong type and passes the failure up through the recursion.
 */
#include "scan/node.h"

#include <cstdint>

namespace nuvra {

bool ValidUTF8(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. Zero marks a byte that cannot start one:
    // a stray continuation byte (0x80 to 0xBF) or 0xF8 and above.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The range test comes before the inner loop, so a sequence cut off at the end of the text is
    // refused instead of read past.
    if (len == 0 || i + len > n) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

bool NeedsRawText(const std::string& path) {
  return !ValidUTF8(path) || path.find("\xef\xbf\xbd") != std::string::npos;
}

std::string RawText(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      // '%' is not among the plain characters, so it becomes "%25" itself and an escape can't be
      // confused with literal text. Byte 0xFF gives "%FF".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

bool FromRawText(const std::string& raw, std::string* bytes) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // Decoding goes into a local text, so *bytes is untouched on failure.
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    // Two digits must follow: in "%F", i + 2 is 2, equal to the size, and the text is refused.
    if (i + 2 >= raw.size()) return false;
    int hi = hex(raw[i + 1]);
    int lo = hex(raw[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own step passes the '%'.
    i += 2;
  }
  *bytes = std::move(out);
  return true;
}

nlohmann::ordered_json ToJson(const Node& node) {
  nlohmann::ordered_json j;
  j["name"] = node.Name;
  j["path"] = node.Path;
  // A name that is not valid UTF-8 shows with U+FFFD in place of its odd bytes, and may
  // then look like a sibling's: the exact bytes go along.
  if (NeedsRawText(node.Path)) j["rawPath"] = RawText(node.Path);
  j["size"] = node.Size;
  if (!node.Children.empty()) {
    nlohmann::ordered_json kids = nlohmann::ordered_json::array();
    for (const Node& c : node.Children) kids.push_back(ToJson(c));
    j["children"] = std::move(kids);
  }
  if (node.Files) j["files"] = true;
  if (node.Aggregate) j["aggregate"] = true;
  if (node.Excluded) j["excluded"] = true;
  if (node.Kept) j["kept"] = true;
  return j;
}

nlohmann::ordered_json ToJson(const BigFile& file) {
  nlohmann::ordered_json j;
  j["path"] = file.Path;
  j["size"] = file.Size;
  j["mtime"] = file.Mtime;
  return j;
}

namespace {

template <typename J>
bool readInt(const J& j, const char* key, int64_t* out) {
  auto it = j.find(key);
  // A missing or null key counts as success and leaves *out as it was, so the field's default
  // survives. The text and flag readers do the same.
  if (it == j.end() || it->is_null()) return true;
  // A number with a fraction part, such as 1.5, is refused rather than cut down.
  if (!it->is_number_integer()) return false;
  *out = it->template get<int64_t>();
  return true;
}

template <typename J>
bool readText(const J& j, const char* key, std::string* out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  *out = it->template get<std::string>();
  return true;
}

template <typename J>
bool readFlag(const J& j, const char* key, bool* out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  *out = it->template get<bool>();
  return true;
}

template <typename J>
bool decode(const J& j, Node* out, int level) {
  // Checked on entry, before anything below is read, so hostile or damaged nesting cannot drive
  // the recursion past kMaxNodeDepth.
  if (level > kMaxNodeDepth || !j.is_object()) return false;
  if (!readText(j, "name", &out->Name) || !readText(j, "path", &out->Path) || !readInt(j, "size", &out->Size) ||
      !readFlag(j, "files", &out->Files) || !readFlag(j, "aggregate", &out->Aggregate) ||
      !readFlag(j, "excluded", &out->Excluded) || !readFlag(j, "kept", &out->Kept)) {
    return false;
  }
  std::string raw;
  if (!readText(j, "rawPath", &raw)) return false;
  if (!raw.empty()) {
    if (!FromRawText(raw, &out->Path)) return false;
    // The name was stored as shown (U+FFFD for odd bytes); a root's own label stays.
    size_t slash = out->Path.rfind('/');
    // Only a name showing U+FFFD is rebuilt from the path. Labels such as "~" or "(loose files)"
    // differ from the last path element and must not be overwritten by it.
    if (out->Name.find("\xef\xbf\xbd") != std::string::npos && slash != std::string::npos) {
      out->Name = out->Path.substr(slash + 1);
    }
  }
  auto it = j.find("children");
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  // Sized once up front, so the recursion fills the children in place and their addresses stay
  // put.
  out->Children.resize(it->size());
  for (size_t i = 0; i < it->size(); ++i) {
    if (!decode((*it)[i], &out->Children[i], level + 1)) return false;
  }
  return true;
}

}  // namespace

bool NodeFromJson(const nlohmann::json& j, Node* out) { return decode(j, out, 1); }
bool NodeFromJson(const nlohmann::ordered_json& j, Node* out) { return decode(j, out, 1); }

}  // namespace nuvra
