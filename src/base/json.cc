#include "base/json.h"

#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nuvra {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

template <typename J>
std::string dumpSafe(const J& v, int indent) {
  std::string out = v.dump(indent, ' ', /*ensure_ascii=*/false, kReplace);
  EscapeMarkup(out);
  return out;
}

// Builds the document without recursion and refuses deep nesting, so that nothing later
// (copying, encoding) recurses without bound on hostile input. nlohmann's own builder goes
// through operator[] for every key, which for insertion-ordered objects searches the keys
// so far: one object of n keys took O(n²). Here an ordered object is searched directly
// while small and through a hash index of its keys beyond that.
template <typename J>
class BoundedDom {
 public:
  explicit BoundedDom(J& root) : root_(root) {}

  bool null() { return put(J(nullptr)) != nullptr; }
  bool boolean(bool v) { return put(J(v)) != nullptr; }
  bool number_integer(typename J::number_integer_t v) { return put(J(v)) != nullptr; }
  bool number_unsigned(typename J::number_unsigned_t v) { return put(J(v)) != nullptr; }
  bool number_float(typename J::number_float_t v, const std::string&) { return put(J(v)) != nullptr; }
  bool string(std::string& v) { return put(J(std::move(v))) != nullptr; }
  // JSON text never holds binary values.
  bool binary(typename J::binary_t&) { return fail(); }
  bool start_object(std::size_t) { return open(nlohmann::json::value_t::object); }
  bool start_array(std::size_t) { return open(nlohmann::json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    Frame& f = stack_.back();
    auto& obj = f.value->template get_ref<typename J::object_t&>();
    if constexpr (std::is_same_v<J, OrderedJson>) {
      // The object's storage is a vector of pairs; appending to it directly skips
      // ordered_map's own search for the key.
      auto& pairs = static_cast<typename J::object_t::Container&>(obj);
      if (f.index.empty() && pairs.size() >= kIndexFrom) {
        for (std::size_t i = 0; i < pairs.size(); ++i) f.index.emplace(pairs[i].first, i);
      }
      if (f.index.empty()) {
        for (auto& pair : pairs) {
          if (pair.first == k) {
            f.slot = &pair.second;
            return true;
          }
        }
      } else if (auto it = f.index.find(k); it != f.index.end()) {
        f.slot = &pairs[it->second].second;
        return true;
      } else {
        f.index.emplace(k, pairs.size());
      }
      pairs.emplace_back(std::move(k), J());
      f.slot = &pairs.back().second;
    } else {
      f.slot = &obj[std::move(k)];
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return fail(); }

  bool tooDeep() const { return tooDeep_; }
  bool failed() const { return failed_ || tooDeep_; }

 private:
  // An ordered object gets its hash index once it holds this many keys.
  static constexpr std::size_t kIndexFrom = 16;

  struct Frame {
    J* value;                                            // the array or object being filled
    J* slot = nullptr;                                   // in an object: where the value of the last key goes
    std::unordered_map<std::string, std::size_t> index;  // key → place, for large ordered objects
  };

  bool fail() {
    failed_ = true;
    return false;
  }

  // Stores v where the document is at and returns where it now lives. Pointers into a
  // container stay valid while it is being filled: only its innermost open container grows.
  J* put(J&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = stack_.back();
    if (f.value->is_array()) {
      auto& items = f.value->template get_ref<typename J::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    if (f.slot == nullptr) {
      fail();
      return nullptr;
    }
    J* at = f.slot;
    *at = std::move(v);
    f.slot = nullptr;
    return at;
  }

  bool open(nlohmann::json::value_t type) {
    if (static_cast<int>(stack_.size()) >= kMaxJsonDepth) {
      tooDeep_ = true;
      return false;
    }
    J* at = put(J(type));
    if (at == nullptr) return false;
    stack_.push_back(Frame{at});
    return true;
  }

  bool close() {
    if (stack_.empty()) return fail();
    stack_.pop_back();
    return true;
  }

  J& root_;
  std::vector<Frame> stack_;
  bool tooDeep_ = false;
  bool failed_ = false;
};

template <typename J>
Result<J> decode(std::string_view text, bool strict) {
  J root;
  BoundedDom<J> dom(root);
  bool ok = J::sax_parse(text.begin(), text.end(), &dom, nlohmann::json::input_format_t::json, strict);
  if (dom.tooDeep()) return Status::Error("json nested too deeply");
  if (!ok || dom.failed()) return Status::Error("malformed json");
  return root;
}

}  // namespace

Result<OrderedJson> DecodeFirst(std::string_view text) { return decode<OrderedJson>(text, /*strict=*/false); }
Result<OrderedJson> DecodeWhole(std::string_view text) { return decode<OrderedJson>(text, /*strict=*/true); }
Result<Json> DecodeWholeSorted(std::string_view text) { return decode<Json>(text, /*strict=*/true); }

namespace {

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
    } else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < s.size() &&
               static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  s.swap(out);
}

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
