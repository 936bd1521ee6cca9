// Baselines: the last completed scan of each root, kept so that the next scan of that root
// can say what grew. A baseline holds the scan's pruned tree (never the full walk), the
// sizes of its findings by path, when it finished and its generation.
//
// Files: StateDir()/"baselines"/<h>.json holds the latest completed scan of a root and
// <h>.prev.json the one before it (h names the root; the root itself is stored inside and
// checked on reading), so that a scan restored at start still finds its own baseline. Each
// file is one compact JSON object {"v": 1, "root", "finishedAt" (RFC 3339), "scanGen",
// "tree", "findings": {path: bytes}}, written to a ".tmp" twin (mode 0600), synced and
// renamed into place, read without following a final symbolic link and only up to
// kMaxSnapshotFile bytes. At most kMaxBaselineRoots roots are kept; storing a further root
// drops the pair of the root written longest ago.
//
// The state side (server/state.h): `baseline` and `treePrev` hold the current tree's
// baseline and its comparison; `baselineFiles` serialises the files.
//
// Thread-safety: the free functions touch the files without locking; callers hold
// State::baselineFiles (never together with the state lock).
#ifndef NUVRA_SERVER_BASELINE_H_
#define NUVRA_SERVER_BASELINE_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "discover/report.h"
#include "scan/node.h"

namespace nuvra {

// The most roots whose baselines are kept.
inline constexpr size_t kMaxBaselineRoots = 8;

struct BaselineScan {
  std::string root;
  std::chrono::system_clock::time_point finishedAt{};
  int64_t scanGen = 0;
  std::shared_ptr<const Node> tree;
  std::map<std::string, int64_t> findings;  // path of each report row -> its size
};

// StateDir() joined with "baselines".
std::string baselineDir();

// The file of root's latest baseline.
std::string baselineFile(const std::string& root);

// The size of every row of the report by path (the first row of a path counts).
std::map<std::string, int64_t> findingSizes(const Cleanup& report);

std::string encodeBaseline(const BaselineScan& b);
// Fails on malformed JSON, a version other than 1, a missing tree or a wrong type anywhere.
Result<BaselineScan> decodeBaseline(std::string_view text);

// Makes b the latest baseline of its root; the latest one before it becomes the previous.
Status storeBaseline(const BaselineScan& b);

// The stored baselines of root, latest first (at most two); unreadable ones left out.
std::vector<BaselineScan> loadBaselines(const std::string& root);

// Among the stored baselines of a scan's root, the newest that is not that scan itself
// (same generation and finish time) and did not finish after it; null when there is none.
std::shared_ptr<const BaselineScan> baselineBefore(std::vector<BaselineScan> stored, int64_t scanGen,
                                                   std::chrono::system_clock::time_point finishedAt);

}  // namespace nuvra

#endif  // NUVRA_SERVER_BASELINE_H_
