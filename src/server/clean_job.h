// Clean jobs: the user's selected candidates trashed, deleted or handed to their owning
// tool, one after another on a background task, with one result per requested id.
//
// A job (`cleanJob`) is created by POST /api/clean, runs `runClean` on its own thread and
// stays in the state (`State::cleanJob`) after it finished, until the next accepted clean
// request replaces it. One job runs at a time: its `active` flag, tested and set under the
// state lock, is the guard.
//
// Every path passes the safety rules first (server/safety.h), every removal is appended to
// the cleanup log (server/removal.h), and every candidate cleaned completely leaves the
// registry and the stored cleanup report. The state lock is taken only for short
// bookkeeping; removing, measuring, process checks and tool runs happen without it.
//
// The job operations themselves are methods of `state` (declared in server/state.h):
//   handleClean, handleCleanResult   the two endpoints
//   runClean, cleanOne, cleanTool    the work, on the job's thread
//
// Thread-safety: every field of cleanJob is guarded by the state lock.
#ifndef NUVRA_SERVER_CLEAN_JOB_H_
#define NUVRA_SERVER_CLEAN_JOB_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nuvra {

// The outcome for one requested id. JSON keys: id, path, ok, freed, mode, error; path,
// freed, mode and error are left out when empty or 0.
struct CleanResult {
  std::string ID;     // as sent by the client
  std::string Path;   // the candidate's main path
  bool OK = false;    // cleaned completely
  int64_t Freed = 0;  // bytes of the paths completely removed or moved
  std::string Mode;   // "trash", "rm" or "tool"
  std::string Error;  // the reason, worded for the user

  bool operator==(const CleanResult&) const = default;
};

void to_json(nlohmann::ordered_json& j, const CleanResult& r);

// The running or last clean job. GUARDED_BY(State::mu), every field.
struct CleanJob {
  bool active = false;
  int64_t done = 0;                  // ids processed so far
  int64_t total = 0;                 // ids in the request
  std::string current;               // last element of the main path being cleaned; "" once finished
  int64_t freed = 0;                 // bytes removed, moved or handed to a tool so far
  std::vector<CleanResult> results;  // one per processed id, in request order
};

// The last non-blank line of a command's output: trimmed, cut to its first 240 bytes with
// "…" appended when longer.
std::string lastLine(const std::string& text);

// Whether a marked folder grew too much since the scan: scanned above 0 and the growth
// (now − scanned) above both a tenth of scanned and 50 MiB.
bool grewTooMuch(int64_t scanned, int64_t now);
// grewTooMuch with path measured now by DirSize (not measured when scanned is 0).
bool grownSinceScan(const std::string& path, int64_t scanned);

// Whether candidates of this kind always go to the Trash: "app", "explore", "bigFiles",
// "installer".
bool trashOnly(const std::string& kind);

// The crash result that ends a job that faulted.
inline constexpr char kCleanCrashed[] = "NUVRA crashed mid-clean — report saved locally";

// Tests only, set while no job runs. The hook runs on the job's thread before each id is
// cleaned (an exception it throws is a fault of the job); the check replaces the tool
// allow-list. nullptr restores the product's behaviour.
void SetCleanHookForTest(std::function<void(const std::string& id)> hook);
void SetToolCheckForTest(std::function<bool(const std::vector<std::string>& argv)> check);

}  // namespace nuvra

#endif  // NUVRA_SERVER_CLEAN_JOB_H_
