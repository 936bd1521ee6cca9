#include "server/marks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "clean/safety.h"
#include "server/json_io.h"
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

namespace {

// path as JSON shows it: bytes that are not valid UTF-8 become U+FFFD.
std::string Shown(const std::string& path) {
  if (ValidUTF8(path)) return path;
  Result<OrderedJson> back = DecodeWhole(Encode(Json(path)));
  return back && back->is_string() ? back->get<std::string>() : path;
}

}  // namespace

bool ShownAlike(const Node* root, const std::string& path) {
  // Only a name with U+FFFD in it can be shown like another one.
  if (path.find("\xef\xbf\xbd") == std::string::npos) return false;
  std::vector<const Node*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->Aggregate || n->Files) continue;
    if (n->Path != path && Shown(n->Path) == path) return true;
    for (const Node& c : n->Children) stack.push_back(&c);
  }
  return false;
}

void State::pruneCleanupSnapshot(const std::string& id, const std::string& path, int64_t freed, bool trashed) {
  if (!cleanup) return;
  // A row goes when it is the one cleaned, or when what it bills is gone with the cleaned
  // path (the same file reported twice, or something inside a removed folder).
  auto gone = [&](const Item& i) {
    if (i.ID == id) return true;
    if (path.empty() || i.Path.empty()) return false;
    if (i.Path == path || i.Path.compare(0, path.size() + 1, path + "/") == 0) {
      mu.AssertHeld();  // called only below, under the caller's hold
      if (i.ID != id) candidates.erase(i.ID);
      return true;
    }
    return false;
  };
  for (Group& g : cleanup->Groups) EraseIf(g.Items, gone);
  for (std::vector<Item>* list :
       {&cleanup->NodeModules, &cleanup->Artifacts, &cleanup->Caches, &cleanup->NodeVersions, &cleanup->BigFiles}) {
    EraseIf(*list, gone);
  }
  if (trashed) cleanup->TrashSize += freed;
}

void State::handleMark(const Request& r, Reply& w) {
  PathReq req;
  if (!readBody(r, &req).ok() || req.path.empty()) {
    writeErr(w, 400, "path required");
    return;
  }
  // The exact bytes when the client has them; a shown name is taken only when no other
  // folder shows the same way.
  if (!req.rawPath.empty() && !FromRawText(req.rawPath, &req.path)) {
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
  MutexLock lock(&mu);
  if (!tree) {
    writeErr(w, 404, "no scan yet");
    return;
  }
  if (req.path == tree->Path) {
    writeErr(w, 400, "that's the whole scan — zoom in and pick what should go");
    return;
  }
  if (req.rawPath.empty() && ShownAlike(tree.get(), req.path)) {
    writeErr(w, 400, "another folder shows under the same name — rescan and pick again");
    return;
  }
  const Node* node = findNode(tree.get(), req.path);
  if (!node) {
    writeErr(w, 400, "not part of this scan — rescan and pick again");
    return;
  }
  std::string id = newID();
  candidates[id] = Candidate{.path = node->Path, .kind = CandidateKind::kExplore, .scannedSize = node->Size};
  Json reply;
  reply["id"] = id;
  reply["size"] = node->Size;
  writeJSON(w, 200, reply);
}

}  // namespace nuvra
