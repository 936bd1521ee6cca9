// Clean jobs: the bookkeeping around the cleaning engine (clean/cleaner.h). A job takes
// the user's selected candidate ids one after another on a background task, has a Cleaner
// take each candidate away, and keeps one result per requested id.
//
// A job (`CleanJob`) is created by POST /api/clean, runs `RunCleanJob` on its own thread
// and stays in the state (`State::cleanJob`) after it finished, until the next accepted
// clean request replaces it. One job runs at a time: its `active` flag, tested and set
// under the state lock, is the guard.
//
// Every candidate cleaned completely leaves the registry and the stored cleanup report.
// The state lock is taken only for short bookkeeping; the Cleaner's work (removing,
// measuring, process checks and tool runs) happens without it.
//
// Thread-safety: every field of CleanJob is guarded by the state lock.
#ifndef NUVRA_SERVER_CLEAN_JOB_H_
#define NUVRA_SERVER_CLEAN_JOB_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clean/clean_mode.h"

namespace nuvra {

struct State;  // server/state.h

// The outcome for one requested id. JSON keys: id, path, ok, freed, mode, error; path,
// freed, mode and error are left out when empty, 0 or unset.
struct CleanResult {
  std::string ID;                 // as sent by the client
  std::string Path;               // the candidate's main path
  bool OK = false;                // cleaned completely
  int64_t Freed = 0;              // bytes of the paths completely removed or moved
  std::optional<CleanMode> Mode;  // how it was taken away, once that was tried
  std::string Error;              // the reason, worded for the user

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

// The crash result that ends a job that faulted.
inline constexpr char kCleanCrashed[] = "NUVRA crashed mid-clean — report saved locally";

// Runs job over ids on the calling thread, with a Cleaner built from s.cleanOps() and mode
// (kTrash or kDelete) as the user's choice. An exception escaping the work ends the job
// with a crash report and the kCleanCrashed result. At the end the job is inactive and the
// snapshot is saved. Takes s.mu for bookkeeping only. REQUIRES: job active, mu not held.
void RunCleanJob(State& s, CleanJob& job, const std::vector<std::string>& ids, CleanMode mode);

}  // namespace nuvra

#endif  // NUVRA_SERVER_CLEAN_JOB_H_
