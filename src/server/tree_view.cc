/*
 * Copies the tree, its earlier sizes and the baseline's time out of the state, then turns that
 * copy into JSON.
 */
#include "server/tree_view.h"

#include <chrono>

#include "scan/tree_diff.h"
#include "server/state.h"

namespace nuvra {

TreeView TakeTreeView(const State& s) {
  TreeView v;
  v.tree = s.tree;
  // Without a tree, prev and baselineAt stay empty even if a baseline is set.
  if (!v.tree) return v;
  v.prev = s.treePrev;
  if (s.baseline) {
    v.baselineAt = std::chrono::duration_cast<std::chrono::seconds>(s.baseline->finishedAt.time_since_epoch()).count();
  }
  return v;
}

OrderedJson EncodeTreeView(const TreeView& v) {
  OrderedJson j = ToJson(*v.tree);
  addPrev(j, v.prev);
  if (v.baselineAt) {
    j["baselineAt"] = *v.baselineAt;
  } else {
    j["baselineAt"] = nullptr;
  }
  return j;
}

}  // namespace nuvra
