#include "base/json.h"

#include <cstring>
#include <limits>

namespace nuvra {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

template <typename J>
std::string dumpSafe(const J& v, int indent) {
  std::string out = v.dump(indent, ' ', /*ensure_ascii=*/false, kReplace);
  EscapeMarkup(out);
  return out;
}

// Builds the document through nlohmann's own DOM builder and refuses deep nesting, so that
// nothing later (copying, encoding) recurses without bound on hostile input.
class BoundedSax {
 public:
  explicit BoundedSax(OrderedJson& root) : dom_(root, /*allow_exceptions=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(OrderedJson::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(OrderedJson::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(OrderedJson::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(OrderedJson::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  bool key(std::string& k) { return dom_.key(k); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t pos, const std::string& tok, const nlohmann::detail::exception& e) {
    failed_ = true;
    return dom_.parse_error(pos, tok, e);
  }

  bool tooDeep() const { return tooDeep_; }
  bool failed() const { return failed_ || tooDeep_; }

 private:
  bool enter() {
    if (++depth_ > kMaxJsonDepth) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<OrderedJson> dom_;
  int depth_ = 0;
  bool tooDeep_ = false;
  bool failed_ = false;
};

Result<OrderedJson> decode(std::string_view text, bool strict) {
  OrderedJson root;
  BoundedSax sax(root);
  bool ok = OrderedJson::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, strict);
  if (sax.tooDeep()) return Status::Error("json nested too deeply");
  if (!ok || sax.failed() || root.is_discarded()) return Status::Error("malformed json");
  return root;
}

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

Status typeError(std::string_view key, const char* want) {
  return Status::Error("json: \"" + std::string(key) + "\" must be " + want);
}

// Calls f on every value whose key matches, in document order; stops at the first error.
template <typename F>
Status forEachMatch(const OrderedJson& obj, std::string_view key, F f) {
  if (!obj.is_object()) return Status::Error("json: not an object");
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (!EqualFoldASCII(it.key(), key)) continue;
    Status s = f(it.value());
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

}  // namespace

std::string Encode(const Json& v) { return dumpSafe(v, -1); }
std::string Encode(const OrderedJson& v) { return dumpSafe(v, -1); }
std::string EncodeIndented(const Json& v, int indent) { return dumpSafe(v, indent); }
std::string EncodeIndented(const OrderedJson& v, int indent) { return dumpSafe(v, indent); }

void EscapeMarkup(std::string& s) {
  // Fast path: most replies need no rewriting.
  bool any = false;
  for (unsigned char c : s) {
    if (c == '<' || c == '>' || c == '&' || c == 0xE2) {
      any = true;
      break;
    }
  }
  if (!any) return;
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  s.swap(out);
}

Result<OrderedJson> DecodeFirst(std::string_view text) { return decode(text, /*strict=*/false); }
Result<OrderedJson> DecodeWhole(std::string_view text) { return decode(text, /*strict=*/true); }

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  }
  return true;
}

Status FieldText(const OrderedJson& obj, std::string_view key, std::string* out) {
  return forEachMatch(obj, key, [&](const OrderedJson& v) {
    if (v.is_null()) return Status::Ok();
    if (!v.is_string()) return typeError(key, "a text");
    *out = v.get_ref<const std::string&>();
    return Status::Ok();
  });
}

Status FieldInt(const OrderedJson& obj, std::string_view key, int64_t* out) {
  return forEachMatch(obj, key, [&](const OrderedJson& v) {
    if (v.is_null()) return Status::Ok();
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return typeError(key, "an integer");
      *out = static_cast<int64_t>(u);
      return Status::Ok();
    }
    if (!v.is_number_integer()) return typeError(key, "an integer");
    *out = v.get<int64_t>();
    return Status::Ok();
  });
}

Status FieldBool(const OrderedJson& obj, std::string_view key, bool* out) {
  return forEachMatch(obj, key, [&](const OrderedJson& v) {
    if (v.is_null()) return Status::Ok();
    if (!v.is_boolean()) return typeError(key, "true or false");
    *out = v.get<bool>();
    return Status::Ok();
  });
}

Status FieldTexts(const OrderedJson& obj, std::string_view key, std::vector<std::string>* out, bool* isNull,
                  bool* present) {
  return forEachMatch(obj, key, [&](const OrderedJson& v) {
    if (v.is_null()) {
      out->clear();
      if (isNull) *isNull = true;
      if (present) *present = true;
      return Status::Ok();
    }
    if (!v.is_array()) return typeError(key, "a list of texts");
    std::vector<std::string> list;
    list.reserve(v.size());
    for (const auto& e : v) {
      if (e.is_null()) {
        list.emplace_back();
      } else if (e.is_string()) {
        list.push_back(e.get_ref<const std::string&>());
      } else {
        return typeError(key, "a list of texts");
      }
    }
    *out = std::move(list);
    if (isNull) *isNull = false;
    if (present) *present = true;
    return Status::Ok();
  });
}

Json TextsOrNull(const std::vector<std::string>& texts, bool emptyAsNull) {
  if (texts.empty() && emptyAsNull) return Json(nullptr);
  return Json(texts);
}

}  // namespace nuvra
