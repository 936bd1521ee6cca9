#include "server/clean_job.h"

#include <exception>
#include <mutex>
#include <utility>

#include "base/mutex.h"
#include "base/path.h"
#include "clean/cleaner.h"
#include "clean/registry.h"
#include "clean/safety.h"
#include "config/config.h"
#include "server/crash_report.h"
#include "server/state.h"

namespace nuvra {

namespace {

// The result for an id the registry does not hold: minted by an earlier scan, or never.
CleanResult NotFound(const std::string& id, int64_t gen) {
  int64_t idg = idGen(id);
  if (idg < 0 || idg == gen) return CleanResult{.ID = id, .Error = "unknown candidate"};
  return CleanResult{.ID = id, .Error = "stale candidate from a previous scan — rescan and select again"};
}

CleanResult CleanOneID(State& s, CleanJob& job, Cleaner& cleaner, const std::string& id, CleanMode mode) {
  Candidate c;
  bool found = false;
  int64_t gen = 0;
  {
    MutexLock lock(&s.mu);
    auto it = s.candidates.find(id);
    found = it != s.candidates.end();
    if (found) {
      c = it->second;
      job.current = LastElement(c.path);
    }
    gen = s.scanGen;
  }
  if (!found) return NotFound(id, gen);
  // A folder marked to keep, or one holding such a folder, is never taken away.
  const std::vector<std::string> kept = s.knownKept();
  for (const std::string& p : c.all()) {
    if (Status k = notKept(config::CleanPath(p), kept); !k.ok()) {
      return CleanResult{.ID = id, .Path = c.path, .Error = k.message()};
    }
  }

  CleanOutcome out = cleaner.Clean(c, mode, [&s, &job](int64_t n) {
    MutexLock lock(&s.mu);
    job.freed += n;
  });
  if (out.ok) {
    // A tool's command cleans what it owns, not a path: no other row goes with it.
    bool byTool = out.mode == CleanMode::kTool;
    MutexLock lock(&s.mu);
    s.candidates.erase(id);
    s.pruneCleanupSnapshot(id, byTool ? std::string() : c.path, out.freed, out.mode == CleanMode::kTrash);
  }
  return CleanResult{.ID = id, .Path = c.path, .OK = out.ok, .Freed = out.freed, .Mode = out.mode, .Error = out.error};
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const CleanResult& r) {
  j = nlohmann::ordered_json::object();
  j["id"] = r.ID;
  if (!r.Path.empty()) j["path"] = r.Path;
  j["ok"] = r.OK;
  if (r.Freed != 0) j["freed"] = r.Freed;
  if (r.Mode) j["mode"] = CleanModeText(*r.Mode);
  if (!r.Error.empty()) j["error"] = r.Error;
}

void RunCleanJob(State& s, CleanJob& job, const std::vector<std::string>& ids, CleanMode mode) {
  try {
    Cleaner cleaner(s.cleanOps());
    for (const std::string& id : ids) {
      CleanResult r = CleanOneID(s, job, cleaner, id, mode);
      MutexLock lock(&s.mu);
      job.results.push_back(std::move(r));
      ++job.done;
    }
  } catch (...) {
    std::string report = writeCrashReport("clean", std::current_exception());
    MutexLock lock(&s.mu);
    job.results.push_back(CleanResult{.Path = report, .Error = kCleanCrashed});
  }
  MutexLock lock(&s.mu);
  job.active = false;
  job.current.clear();
  try {
    s.saveScan();
  } catch (...) {
    // The job's thread must not end the process; a snapshot not written is retried by the
    // next scan or clean.
  }
}

}  // namespace nuvra
