// POST /api/clean and GET /api/clean-result.
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/mutex.h"
#include "base/run_task.h"
#include "server/clean_job.h"
#include "server/json_io.h"
#include "server/state.h"

namespace nuvra {

void State::handleClean(const Request& r, Reply& w) {
  CleanReq req;
  if (!readBody(r, &req).ok() || req.ids.empty()) {
    writeErr(w, 400, "ids required");
    return;
  }
  CleanMode mode = req.mode == "rm" ? CleanMode::kDelete : CleanMode::kTrash;
  auto job = std::make_shared<nuvra::CleanJob>();
  {
    MutexLock lock(&mu);
    if (cleanJob && cleanJob->active) {
      writeErr(w, 409, "already cleaning — let her finish");
      return;
    }
    job->active = true;
    job->total = static_cast<int64_t>(req.ids.size());
    cleanJob = job;
  }
  if (!RunTask("clean", [self = shared_from_this(), job, ids = std::move(req.ids), mode]() mutable {
        RunCleanJob(*self, *job, ids, mode);
      })) {
    // No thread to run it: the job must not stay active, or no clean or scan could follow.
    MutexLock lock(&mu);
    job->active = false;
    writeErr(w, 500, "could not start the clean — try again");
    return;
  }
  Json reply;
  reply["started"] = true;
  writeJSON(w, 200, reply);
}

void State::handleCleanResult(const Request&, Reply& w) {
  MutexLock lock(&mu);
  if (!cleanJob) {
    writeErr(w, 404, "no clean yet");
    return;
  }
  if (cleanJob->active) {
    writeErr(w, 409, "still cleaning");
    return;
  }
  // Keys in ascending order, as every map reply; the results keep their field order.
  OrderedJson reply;
  reply["freed"] = cleanJob->freed;
  reply["results"] = OrderedJson::array();
  for (const CleanResult& res : cleanJob->results) reply["results"].push_back(res);
  writeJSON(w, 200, reply);
}

}  // namespace nuvra
