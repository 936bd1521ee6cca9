// Progress: the live counters of one scan, shared by the tree walk, the cleanup discovery
// and the status report.
//
// A scan's two halves write into the same record while the status handler reads it from
// another thread. The counters are plain atomics, changed only by atomic addition (and, when a
// saved scan is restored, by atomic store) and read by atomic load; no consistency between two
// counters is promised. The two texts are replaced whole and read as copies. The per-root rows
// (`tops`) live under their own lock `topMu`, which is always taken after the service's state
// lock when both are needed and never held while any other lock is taken.
//
// Thread-safety: every member may be used from any thread at any time.
#ifndef NUVRA_SCAN_PROGRESS_H_
#define NUVRA_SCAN_PROGRESS_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/mutex.h"

namespace nuvra {

// One row per top-level folder of the scan root, as the status reply shows it.
struct TopStatus {
  std::string Name;   // last element of Path
  std::string Path;   // full path of the top-level folder
  int64_t Size = 0;   // allocated bytes of the folder's subtree once walked; 0 before
  std::string State;  // "pending", "running", "done" or "denied"
};

// {"name","path","size","state"} in that order.
nlohmann::ordered_json ToJson(const TopStatus& top);

// A text that is replaced whole and read as a copy. The empty text until the first store.
class AtomicText {
 public:
  void store(std::string text);
  std::string load() const;

 private:
  mutable Mutex mu_;  // guards only the pointer swap; never held across other work
  std::shared_ptr<const std::string> text_ GUARDED_BY(mu_);
};

class Progress {
 public:
  Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Tree walk.
  std::atomic<int64_t> Dirs{0};     // directories whose entries were listed
  std::atomic<int64_t> Files{0};    // non-directory entries counted (each inode once)
  std::atomic<int64_t> Bytes{0};    // allocated bytes of those entries
  std::atomic<int64_t> Skipped{0};  // failed listings plus failed metadata reads

  // The directory most recently entered at depth 0 to 4; empty before the first.
  void SetCurrent(std::string path) { current_.store(std::move(path)); }
  std::string Current() const { return current_.load(); }

  // Cleanup discovery.
  std::atomic<int64_t> CleanTotal{0};  // measuring jobs announced
  std::atomic<int64_t> CleanDone{0};   // measuring jobs finished

  // A short phrase naming what is being measured now; empty before the first.
  void SetCleanCurrent(std::string text) { cleanCurrent_.store(std::move(text)); }
  std::string CleanCurrent() const { return cleanCurrent_.load(); }

  // Replaces the rows with one "pending" row of size 0 per path, in the given order.
  void InitTops(const std::vector<std::string>& paths) EXCLUDES(topMu_);
  // Sets the row's state and, when size >= 0, its size. A path without a row is ignored.
  void setTop(const std::string& path, std::string_view state, int64_t size) EXCLUDES(topMu_);
  // A copy of the rows, to be encoded after the lock is released.
  std::vector<TopStatus> Tops() const EXCLUDES(topMu_);

 private:
  AtomicText current_;
  AtomicText cleanCurrent_;

  mutable Mutex topMu_;
  std::vector<TopStatus> tops_ GUARDED_BY(topMu_);
  std::unordered_map<std::string, size_t> topIx_ GUARDED_BY(topMu_);  // path -> index in tops_
};

}  // namespace nuvra

#endif  // NUVRA_SCAN_PROGRESS_H_
