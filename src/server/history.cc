#include "server/history.h"

#include "base/json.h"
#include "base/small_files.h"
#include "config/config.h"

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

void readScans(const OrderedJson& obj, std::map<std::string, std::vector<HistScan>>* out) {
  auto it = obj.find("scans");
  if (it == obj.end() || !it->is_object()) return;
  for (const auto& [root, list] : it->items()) {
    if (!list.is_array()) continue;
    std::vector<HistScan>& dst = (*out)[root];
    for (const auto& e : list) {
      HistScan w;
      if (!e.is_object() || !FieldInt(e, "scannedAt", &w.scannedAt) || !FieldInt(e, "bytes", &w.bytes) ||
          !FieldInt(e, "dirs", &w.dirs)) {
        continue;
      }
      dst.push_back(w);
    }
    // A hand-edited file may hold more than a list is allowed.
    if (dst.size() > kMaxHistScans) dst.erase(dst.begin(), dst.end() - kMaxHistScans);
  }
}

}  // namespace

void ScanHist::record(const std::string& root, const HistScan& walk) {
  bytes[root] = walk.bytes;
  dirs[root] = walk.dirs;
  std::vector<HistScan>& list = scans[root];
  list.push_back(walk);
  if (list.size() > kMaxHistScans) list.erase(list.begin(), list.end() - kMaxHistScans);
  while (scans.size() > kMaxHistRoots) {
    auto oldest = scans.begin();
    for (auto it = scans.begin(); it != scans.end(); ++it) {
      int64_t t = it->second.empty() ? INT64_MIN : it->second.back().scannedAt;
      int64_t o = oldest->second.empty() ? INT64_MIN : oldest->second.back().scannedAt;
      if (t < o) oldest = it;
    }
    scans.erase(oldest);
  }
}

std::string histFile() { return config::StateDir() + "/state.json"; }

std::string encodeHist(const ScanHist& h) {
  Json j = Json::object();
  j["bytes"] = Json::object();
  j["dirs"] = Json::object();
  for (const auto& [root, n] : h.bytes) j["bytes"][root] = n;
  for (const auto& [root, n] : h.dirs) j["dirs"][root] = n;
  // Left out while empty, so a file without lists reads as it always did.
  if (!h.scans.empty()) j["scans"] = Json::object();
  for (const auto& [root, list] : h.scans) {
    Json a = Json::array();
    for (const HistScan& w : list) {
      Json e = Json::object();
      e["scannedAt"] = w.scannedAt;
      e["bytes"] = w.bytes;
      e["dirs"] = w.dirs;
      a.push_back(std::move(e));
    }
    j["scans"][root] = std::move(a);
  }
  return EncodeIndented(j, 2);
}

ScanHist decodeHist(std::string_view text) {
  ScanHist h;
  Result<OrderedJson> v = DecodeWhole(text);
  if (!v || !v->is_object()) return h;
  readMap(*v, "bytes", &h.bytes);
  readMap(*v, "dirs", &h.dirs);
  readScans(*v, &h.scans);
  return h;
}

ScanHist loadHist() {
  Result<std::string> text = readSmallFile(histFile(), kMaxHistFile);
  if (!text) return ScanHist{};
  return decodeHist(*text);
}

void ScanHist::save() const {
  // Every failure is ignored: the status then reports the old or zero expectations.
  (void)makeDirs(config::StateDir(), AppDirMode());
  (void)replaceFile(histFile(), encodeHist(*this), 0644);
}

}  // namespace nuvra
