// Scan orchestration: POST /api/scan starts a scan whose two phases run side by side on
// background tasks — the tree task (ScanTree) and the cleanup task (ScanCleanup) — and a
// finisher that waits for both, marks the scan done and writes the snapshot. GET /api/tree
// and GET /api/cleanup hand out the results. Once it has published the tree, the tree task
// also measures where the disk's used space went (server/space.h), outside the state lock.
//
// The state operations are methods of `state` (server/state.h): handleScan, handleTree,
// handleCleanup, bigItems (REQUIRES mu), recoverToReport. Each task publishes its result
// under the state lock only if the scan generation it started with is still current, so
// the late phase of a scan that is no longer current (it failed, a new scan started) never
// stores into the newer scan. A C++ exception escaping a phase is caught by that task,
// written to a crash report and recorded in the state; the process keeps running. The
// state lock is never held while walking, measuring or running outside programs.
//
// Thread-safety: as the state: handlers run concurrently; the tasks keep the state alive.
#ifndef NUVRA_SERVER_SCAN_API_H_
#define NUVRA_SERVER_SCAN_API_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "discover/report.h"
#include "scan/exclusions.h"
#include "scan/progress.h"
#include "scan/walker.h"

namespace nuvra {

// The most big-file items a report carries.
inline constexpr size_t kMaxBigItems = 40;

// The work of a scan's two phases. The product uses ScanTree and ScanCleanup; tests put
// in their own (a phase that throws, one that waits) before serving. The cleanup phase is
// given the state's mount table, where it finds the volumes' trash folders.
struct ScanWork {
  std::function<TreeScan(const std::string& root, Progress& prog, const Exclusions& ex)> tree;
  std::function<Cleanup(const std::vector<std::string>& devRoots, const Register& reg, Progress& prog,
                        const Exclusions& ex, const std::string& mountTable)>
      cleanup;
};

// ScanTree and ScanCleanup.
ScanWork defaultScanWork();

// What a scan started with these settings keeps out: the exclusion patterns, relative to
// every scan root and developer root.
Exclusions ScanExclusions(const Config& cfg);

}  // namespace nuvra

#endif  // NUVRA_SERVER_SCAN_API_H_
