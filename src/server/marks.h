// Upkeep of the stored scan result after a clean, and folders marked on the disk map.
//
// The operations on the state are methods of `state` (server/state.h):
//   void pruneCleanupSnapshot(id, path, freed, trashed);   REQUIRES: mu held. Takes a
//       cleaned candidate out of the stored report: every item, in groups and in
//       NodeModules, Artifacts, Caches, NodeVersions and BigFiles, with that id, or with
//       that path or a path inside it (those rows' candidates leave the registry too).
//       Groups stay, even empty; Info is untouched. With trashed, TrashSize grows by
//       freed. The tree and the disk totals are not changed.
//   void handleMark(r, w);   POST /api/mark: turns a walked folder of the stored tree into
//       an "explore" candidate, after the home rule and the protected-places rule. The
//       folder is the one with exactly the bytes of "rawPath" when sent, else of "path";
//       a "path" that another folder's name also shows as (U+FFFD) is refused.
//
// Thread-safety: findNode reads the tree it is given; the caller keeps it from changing.
#ifndef NUVRA_SERVER_MARKS_H_
#define NUVRA_SERVER_MARKS_H_

#include <string>

#include "scan/node.h"

namespace nuvra {

// The walked folder of the tree below node whose path equals path, depth first, or none.
// Synthetic entries (loose files, aggregates) are never found and never searched; a path
// lies below a node when it starts with the node's path and "/" (below "/" lies every
// other absolute path).
const Node* findNode(const Node* node, const std::string& path);

// Whether a node of the tree other than path itself shows as path once its bytes that are
// not valid UTF-8 are replaced by U+FFFD.
bool ShownAlike(const Node* root, const std::string& path);

}  // namespace nuvra

#endif  // NUVRA_SERVER_MARKS_H_
