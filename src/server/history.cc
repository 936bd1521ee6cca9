#include "server/history.h"

#include "base/json.h"
#include "config/config.h"
#include "server/small_files.h"

namespace nuvra {

namespace {

// Largest history file read; a real one holds one line per scanned root.
constexpr size_t kMaxHistFile = 16 << 20;

void readMap(const OrderedJson& obj, const char* key, std::map<std::string, int64_t>* out) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) return;
  for (const auto& [root, v] : it->items()) {
    // An entry of another type is skipped; the others still count.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      (*out)[root] = v.get<int64_t>();
    } else if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
      (*out)[root] = static_cast<int64_t>(v.get<uint64_t>());
    }
  }
}

}  // namespace

std::string histFile() { return config::Dir() + "/state.json"; }

std::string encodeHist(const scanHist& h) {
  Json j = Json::object();
  j["bytes"] = Json::object();
  j["dirs"] = Json::object();
  for (const auto& [root, n] : h.bytes) j["bytes"][root] = n;
  for (const auto& [root, n] : h.dirs) j["dirs"][root] = n;
  return EncodeIndented(j, 2);
}

scanHist decodeHist(std::string_view text) {
  scanHist h;
  Result<OrderedJson> v = DecodeWhole(text);
  if (!v || !v->is_object()) return h;
  readMap(*v, "bytes", &h.bytes);
  readMap(*v, "dirs", &h.dirs);
  return h;
}

scanHist loadHist() {
  Result<std::string> text = readSmallFile(histFile(), kMaxHistFile);
  if (!text) return scanHist{};
  return decodeHist(*text);
}

void scanHist::save() const {
  // Every failure is ignored: the status then reports the old or zero expectations.
  (void)makeDirs(config::Dir(), 0755);
  (void)replaceFile(histFile(), encodeHist(*this), 0644);
}

}  // namespace nuvra
