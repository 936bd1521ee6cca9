#include "scan/tree_diff.h"

#include <string_view>
#include <unordered_map>

namespace nuvra {

namespace {

// The folded entry that pruning adds; its name carries a count that changes between scans.
bool folded(const Node& n) {
  std::string_view name = n.Name;
  return n.Aggregate && name.size() > 2 && name.front() == '(' &&
         (name.ends_with(" smaller item)") || name.ends_with(" smaller items)"));
}

// The child of base that stands for the same thing as c, or null.
const Node* counterpart(const Node& c, const Node& base,
                        const std::unordered_map<std::string_view, const Node*>& byName) {
  if (c.Files || folded(c)) {
    for (const Node& b : base.Children) {
      if (c.Files ? b.Files : folded(b)) return &b;
    }
    return nullptr;
  }
  auto it = byName.find(c.Name);
  if (it == byName.end() || it->second->Files || folded(*it->second)) return nullptr;
  // A walked folder never matches a synthetic entry that happens to carry its name.
  return it->second->Aggregate == c.Aggregate ? it->second : nullptr;
}

void walk(const Node& cur, const Node* base, std::vector<int64_t>& out) {
  out.push_back(base ? base->Size : kNoPrev);
  if (cur.Children.empty()) return;
  std::unordered_map<std::string_view, const Node*> byName;
  if (base) {
    byName.reserve(base->Children.size());
    for (const Node& b : base->Children) byName.emplace(b.Name, &b);
  }
  for (const Node& c : cur.Children) walk(c, base ? counterpart(c, *base, byName) : nullptr, out);
}

void annotate(nlohmann::ordered_json& j, const std::vector<int64_t>& prev, size_t& at) {
  if (!j.is_object()) return;
  int64_t p = at < prev.size() ? prev[at] : kNoPrev;
  ++at;
  if (p == kNoPrev) {
    j["prev"] = nullptr;
  } else {
    j["prev"] = p;
  }
  auto kids = j.find("children");
  if (kids == j.end() || !kids->is_array()) return;
  for (auto& c : *kids) annotate(c, prev, at);
}

}  // namespace

std::vector<int64_t> prevSizes(const Node& cur, const Node* base) {
  std::vector<int64_t> out;
  const Node* b = base && base->Path == cur.Path ? base : nullptr;
  walk(cur, b, out);
  return out;
}

void addPrev(nlohmann::ordered_json& j, const std::vector<int64_t>& prev) {
  size_t at = 0;
  annotate(j, prev, at);
}

}  // namespace nuvra
