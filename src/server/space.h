// Where the used space went: the used bytes of the file system that holds the scanned root,
// split into what the scan counted there, the user's trash folders outside the root, files
// deleted but still held open by running processes, and everything else.
//
// GET /api/space (State::handleSpace): 404 "no scan yet" while there is no tree. Otherwise
// the last measurement of the current scan when it is less than kSpaceFresh old, else a new
// one, measured without the state lock (statvfs, the trash folders, the process table) and
// kept for the next request. The tree task measures once right after it has published the
// tree, so the findings view finds one ready; asking again later measures again. A file
// system that cannot be looked up answers 500 "could not measure the disk: " and the reason.
//
//   {"mount", "total", "used", "free", "reserved",
//    "parts": [{"key", "label", "bytes"}, ...]}
//
// Parts, in this order: "scanned", "trash", "deletedOpen" (with "holders": [{"pid", "name",
// "bytes"}]; left out where the system does not let it be measured, and then the label of
// "elsewhere" says so), "elsewhere". Their bytes add up to `used` exactly (see shareUsed).
// Nothing here changes anything on the disk or in the processes.
//
// Thread-safety: as the state; measureSpace and the pure functions are safe from any thread.
#ifndef NUVRA_SERVER_SPACE_H_
#define NUVRA_SERVER_SPACE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/status.h"
#include "platform/open_files.h"
#include "scan/node.h"
#include "scan/volume.h"

namespace nuvra {

struct State;

// How long a measurement answers requests before the next request measures again.
inline constexpr std::chrono::seconds kSpaceFresh{5};

// The used bytes split into parts that add up to used exactly, none negative.
struct UsedShares {
  int64_t scanned = 0;
  int64_t trash = 0;
  int64_t deletedOpen = 0;
  int64_t elsewhere = 0;  // the remainder: other folders, other users, the system
};

// Shares used out to the measured parts. When the parts together exceed used (the tree is
// from the scan's time and files went since; compression or shared extents count fewer
// blocks than the files claim), they are cut in a fixed order: deleted-open files keep their
// bytes first (measured just now, from the files themselves), then the Trash (also measured
// just now), and what the scan counted takes what is left. Negative inputs count 0.
UsedShares shareUsed(int64_t used, int64_t scanned, int64_t trash, int64_t deletedOpen);

// Allocated bytes of the trash folders on device dev that the walk of root did not count:
// folders inside root are left out (for root "/", unless under a folder the whole-disk walk
// skips); a root inside a trash folder counts that folder less scanned. Each folder is
// resolved once and counted once.
int64_t trashOutside(const std::vector<std::string>& trashDirs, const std::string& root, uint64_t dev, int64_t scanned);

// What the walk counted of tree: its size without the space a whole-disk scan only inferred.
int64_t countedBytes(const Node& tree);

struct SpaceReport {
  VolumeSpace vol;
  DeletedOpenFiles open;
  UsedShares shares;
  int64_t gen = 0;                           // the scan it belongs to
  std::chrono::steady_clock::time_point at;  // when it was measured
};

// Measures the file system of root (absolute, links resolved) whose walk counted scanned
// bytes; the user's trash folders are those of the volumes listed in mountTable
// (platform/trash_dirs.h). No lock is taken.
Result<SpaceReport> measureSpace(const std::string& root, int64_t scanned, const std::string& mountTable);

// The reply of GET /api/space.
OrderedJson ToJson(const SpaceReport& r);

// Measures for the scan of generation gen and keeps the result in s when that scan is still
// the current one. Takes s.mu only to store.
Result<std::shared_ptr<const SpaceReport>> refreshSpace(State& s, const std::string& root, int64_t scanned,
                                                        int64_t gen);

}  // namespace nuvra

#endif  // NUVRA_SERVER_SPACE_H_
