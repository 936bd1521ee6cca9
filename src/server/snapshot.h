// The last-scan snapshot: the complete result of the last successful scan (tree, cleanup
// report, registered candidates and counters) in StateDir()/"last-scan.json", so that a restart
// shows it at once and the ids the user interface holds stay valid.
//
// The file is one compact JSON object, keys in this order: v (1), root, finishedAt (RFC
// 3339, local zone, up to nine fractional digits), elapsedMs, dirs, files, bytes, scanGen,
// candSeq, tree, cleanup, candidates (id -> {path, paths?, kind, size?, tool?, guard?},
// ids ascending, "explore" candidates left out). It is written to a ".tmp" twin (mode
// 0600), synced, then renamed over the old file, so an interrupted write leaves the old
// snapshot readable.
//
// The operations on the state are methods of `state`:
//   void State::saveScan();     REQUIRES: mu held. Writes the snapshot when the status is
//                               "done" and both a tree and a report exist; else nothing.
//   void State::restoreScan();  Before serving, without the lock: fills the state from a
//                               snapshot at most 14 days old, or leaves it untouched.
//
// Thread-safety: the free functions are pure.
#ifndef NUVRA_SERVER_SNAPSHOT_H_
#define NUVRA_SERVER_SNAPSHOT_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "clean/registry.h"
#include "config/config.h"
#include "discover/report.h"
#include "scan/node.h"

namespace nuvra {

// Snapshots older than this are not restored.
inline constexpr std::chrono::seconds kSnapshotMaxAge{14 * 24 * 3600};
// Snapshot files larger than this are not read.
inline constexpr size_t kMaxSnapshotFile = size_t{64} << 20;

// StateDir() joined with "last-scan.json", computed on every call.
std::string lastScanFile();

// The snapshot record, as stored.
struct SavedScan {
  int64_t v = 0;
  std::string root;
  std::chrono::system_clock::time_point finishedAt{};
  int64_t elapsedMs = 0;
  int64_t dirs = 0;
  int64_t files = 0;
  int64_t bytes = 0;
  int64_t scanGen = 0;
  int64_t candSeq = 0;
  // Shared with the state (no copy is made to save); none when null or missing.
  std::shared_ptr<const Node> tree;
  std::shared_ptr<Cleanup> cleanup;
  CandidateMap candidates;
};

// The file's text for rec ("explore" candidates left out).
std::string encodeSnapshot(const SavedScan& rec);

// Reads a snapshot's text. Fails on malformed JSON, a value of the wrong type anywhere, or
// a finishedAt that is not RFC 3339. Does not judge v, age or missing parts.
Result<SavedScan> decodeSnapshot(std::string_view text);

// Whether rec may be restored at `now`: v is 1, tree and cleanup are present, finishedAt
// at most kSnapshotMaxAge ago (a future one counts as recent), generation and sequence not
// negative. Also drops, in place, candidates that cannot be trusted: ids not of the form
// s<scanGen>-c<n> with 1 <= n <= candSeq, "tool" candidates whose command fails the tool
// allow-list, and other candidates with a path that the safety rules a clean applies
// (assertSafe, appSafe for an app's bundle) refuse for home.
bool acceptSnapshot(SavedScan& rec, std::chrono::system_clock::time_point now,
                    const std::string& home = config::Home());

}  // namespace nuvra

#endif  // NUVRA_SERVER_SNAPSHOT_H_
