// What GET /api/tree shows, in two steps: TakeTreeView copies the handles under the state
// lock, EncodeTreeView builds the reply from them after the lock is released. A published
// tree is never changed in place, only replaced (State::tree points to a const Node), so a
// view stays valid however long its encoding takes, and the status reply never waits for it.
//
// Thread-safety: TakeTreeView REQUIRES the state's mu; a view is a plain value that any one
// thread may encode.
#ifndef NUVRA_SERVER_TREE_VIEW_H_
#define NUVRA_SERVER_TREE_VIEW_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/json.h"
#include "scan/node.h"
#include "server/state.h"

namespace nuvra {

struct TreeView {
  std::shared_ptr<const Node> tree;   // none before the first scan
  std::vector<int64_t> prev;          // the tree's sizes in the baseline (prevSizes)
  std::optional<int64_t> baselineAt;  // the baseline's end, Unix seconds; none without one
};

// The current tree, its baseline sizes and the baseline's time.
TreeView TakeTreeView(const State& s) REQUIRES(s.mu);

// The tree as ToJson writes it, every node with its "prev", and "baselineAt" (null without
// a baseline) on the root. REQUIRES: v.tree.
OrderedJson EncodeTreeView(const TreeView& v);

}  // namespace nuvra

#endif  // NUVRA_SERVER_TREE_VIEW_H_
