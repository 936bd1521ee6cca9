#include "scan/node.h"

namespace nuvra {

nlohmann::ordered_json ToJson(const Node& node) {
  nlohmann::ordered_json j;
  j["name"] = node.Name;
  j["path"] = node.Path;
  j["size"] = node.Size;
  if (!node.Children.empty()) {
    nlohmann::ordered_json kids = nlohmann::ordered_json::array();
    for (const Node& c : node.Children) kids.push_back(ToJson(c));
    j["children"] = std::move(kids);
  }
  if (node.Files) j["files"] = true;
  if (node.Aggregate) j["aggregate"] = true;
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
  if (it == j.end() || it->is_null()) return true;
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
  if (level > kMaxNodeDepth || !j.is_object()) return false;
  if (!readText(j, "name", &out->Name) || !readText(j, "path", &out->Path) ||
      !readInt(j, "size", &out->Size) || !readFlag(j, "files", &out->Files) ||
      !readFlag(j, "aggregate", &out->Aggregate)) {
    return false;
  }
  auto it = j.find("children");
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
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
