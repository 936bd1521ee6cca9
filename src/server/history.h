// The scan history: per scan root, the size and folder count of its last completed walk,
// reported by the status endpoint as the expected totals of a running walk, and the list of
// its last walks (at most kMaxHistScans, oldest first) for the size chart. Kept in the
// state folder (config::StateDir) as "state.json": one object {"bytes": {root: n}, "dirs": {root: n},
// "scans": {root: [{"scannedAt", "bytes", "dirs"}]}} ("scans" left out while empty),
// two-space indentation, no trailing line break. Lists are kept for at most kMaxHistRoots
// roots (the root walked longest ago loses its list first); "bytes" and "dirs" keep every
// root.
//
// Thread-safety: a ScanHist lives in the service state and is guarded by the state lock;
// `save` runs while the caller holds it. loadHist runs once, before requests are served.
#ifndef NUVRA_SERVER_HISTORY_H_
#define NUVRA_SERVER_HISTORY_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra {

// The most walks listed per root, and the most roots with a list.
inline constexpr size_t kMaxHistScans = 30;
inline constexpr size_t kMaxHistRoots = 64;

// One walk of a root.
struct HistScan {
  int64_t scannedAt = 0;  // Unix seconds when the walk ended
  int64_t bytes = 0;
  int64_t dirs = 0;

  bool operator==(const HistScan&) const = default;
};

struct ScanHist {
  std::map<std::string, int64_t> bytes;                // root -> size of the root node of its last walk
  std::map<std::string, int64_t> dirs;                 // root -> folder count of that walk
  std::map<std::string, std::vector<HistScan>> scans;  // root -> its last walks, oldest first

  // Records a finished walk of root: its latest totals and one more entry in its list, both
  // lists kept within their bounds.
  void record(const std::string& root, const HistScan& walk);

  // Writes the history file (creating the state folder, mode AppDirMode(); the file 0644,
  // content replaced). Every failure is ignored. REQUIRES: the state lock is held.
  void save() const;
};

// The state folder joined with "state.json".
std::string histFile();

// Reads the history file. Never fails: an unreadable file gives empty maps, a decoding
// error keeps what was read before it, and a missing or null map is empty.
ScanHist loadHist();

// The file's text, and its reading (the same rules as loadHist), apart from the disk.
std::string encodeHist(const ScanHist& h);
ScanHist decodeHist(std::string_view text);

}  // namespace nuvra

#endif  // NUVRA_SERVER_HISTORY_H_
