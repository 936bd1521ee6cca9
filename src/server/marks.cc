#include "server/marks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "server/json_io.h"
#include "server/safety.h"
#include "server/state.h"

namespace nuvra {

namespace {

bool Below(const std::string& path, const std::string& dir) {
  if (dir == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

template <typename Pred>
void EraseIf(std::vector<Item>& items, Pred pred) {
  items.erase(std::remove_if(items.begin(), items.end(), pred), items.end());
}

}  // namespace

const Node* findNode(const Node* node, const std::string& path) {
  // An explicit stack in place of recursion; children are visited in their order.
  std::vector<const Node*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->Aggregate || n->Files) continue;
    if (n->Path == path) return n;
    if (!Below(path, n->Path)) continue;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

void state::pruneCleanupSnapshot(const std::string& id, const std::string& path, int64_t freed, bool trashed) {
  if (!cleanup) return;
  for (Group& g : cleanup->Groups) EraseIf(g.Items, [&](const Item& i) { return i.ID == id; });
  for (std::vector<Item>* list : {&cleanup->NodeModules, &cleanup->Artifacts, &cleanup->Caches,
                                  &cleanup->NodeVersions, &cleanup->BigFiles}) {
    EraseIf(*list, [&](const Item& i) { return i.Path == path; });
  }
  if (trashed) cleanup->TrashSize += freed;
}

void state::handleMark(const Request& r, Reply& w) {
  pathReq req;
  if (!readBody(r, &req).ok() || req.path.empty()) {
    writeErr(w, 400, "path required");
    return;
  }
  Result<std::string> safe = assertSafe(req.path);
  if (!safe.ok()) {
    writeErr(w, 400, safe.status().message());
    return;
  }
  std::string refusal = sacred(req.path);
  if (!refusal.empty()) {
    writeErr(w, 400, refusal);
    return;
  }
  std::lock_guard<std::mutex> lock(mu);
  if (!tree) {
    writeErr(w, 404, "no scan yet");
    return;
  }
  if (req.path == tree->Path) {
    writeErr(w, 400, "that's the whole scan — zoom in and pick what should go");
    return;
  }
  const Node* node = findNode(tree.get(), req.path);
  if (!node) {
    writeErr(w, 400, "not part of this scan — rescan and pick again");
    return;
  }
  std::string id = newID();
  candidates[id] = candidate{.path = node->Path, .kind = kKindExplore, .scannedSize = node->Size};
  Json reply;
  reply["id"] = id;
  reply["size"] = node->Size;
  writeJSON(w, 200, reply);
}

}  // namespace nuvra
