/*
 * Builds the JSON status reply from the state's scan, cleaning and configuration fields.
 * handleStatus holds mu while it gathers them and calls cleaningStatus under that same lock.
 * elapsedMs and unixSeconds turn optional times into plain numbers, so the reply needs no special
 * case for a scan that has not started or finished.
 */
#include "server/status.h"

#include <chrono>

#include "base/mutex.h"
#include "clean/safety.h"
#include "platform/fda.h"
#include "platform/places.h"
#include "platform/trash_dirs.h"
#include "server/clean_job.h"
#include "server/json_io.h"
#include "server/state.h"

namespace nuvra {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Seconds since 1970 of the zero point in time, the first instant of year 1 UTC.
constexpr int64_t kZeroTimeUnix = -62135596800;

}  // namespace

int64_t elapsedMs(const std::optional<TimePoint>& startedAt, const std::optional<TimePoint>& finishedAt,
                  TimePoint now) {
  // Checked first, so a finish time without a start also gives 0.
  if (!startedAt) return 0;
  TimePoint end = finishedAt ? *finishedAt : now;
  return duration_cast<milliseconds>(end - *startedAt).count();
}

int64_t unixSeconds(const std::optional<TimePoint>& t) {
  if (!t) return kZeroTimeUnix;
  // floor and not duration_cast, which cuts towards zero: 1 ms before 1970 must give -1, not 0.
  return std::chrono::floor<seconds>(t->time_since_epoch()).count();
}

Json State::cleaningStatus() const {
  Json c;
  // Takes no lock itself; handleStatus calls it with mu held. Without a job the same five keys
  // appear with idle values.
  const auto* job = cleanJob.get();
  c["active"] = job ? job->active : false;
  c["done"] = job ? job->done : 0;
  c["total"] = job ? job->total : 0;
  c["current"] = job ? job->current : std::string();
  c["freed"] = job ? job->freed : 0;
  return c;
}

void State::handleStatus(const Request&, Reply& w) {
  w.setHeader("X-Nuvra", "1");
  // Asked before mu is taken, so the lock is not held while the answer is worked out.
  bool fda = fdaGranted();

  MutexLock lock(&mu);
  Json j;
  j["status"] = ToText(status);
  j["root"] = root;
  j["dirs"] = prog->Dirs.load();
  j["files"] = prog->Files.load();
  j["bytes"] = prog->Bytes.load();
  j["skipped"] = prog->Skipped.load();
  j["currentPath"] = prog->Current();
  j["elapsed"] = elapsedMs(startedAt, finishedAt, std::chrono::system_clock::now());
  // Starts as an array because a default Json is null: with no entries the reply must read [].
  Json tops = Json::array();
  for (const TopStatus& t : prog->Tops()) {
    tops.push_back(Json{{"name", t.Name}, {"path", t.Path}, {"size", t.Size}, {"state", t.State}});
  }
  j["tops"] = std::move(tops);
  // find, unlike operator[], adds no entry for a root without history; such a root reports 0.
  auto eb = hist.bytes.find(root);
  auto ed = hist.dirs.find(root);
  j["expectedBytes"] = eb == hist.bytes.end() ? 0 : eb->second;
  j["expectedDirs"] = ed == hist.dirs.end() ? 0 : ed->second;
  j["cleanTotal"] = prog->CleanTotal.load();
  j["cleanDone"] = prog->CleanDone.load();
  j["cleanCurrent"] = prog->CleanCurrent();
  j["phases"] = PhaseTexts(phases);
  j["home"] = config::Home();
  j["trashDir"] = TrashFilesDir(config::Home());
  j["scanRoots"] = TextsOrNull(cfg.ScanRoots, !cfg.scanRootsEmptyList);
  j["devRoots"] = TextsOrNull(cfg.DevRoots, !cfg.devRootsEmptyList);
  j["hasTree"] = tree != nullptr;
  j["hasCleanup"] = cleanup != nullptr;
  j["welcomed"] = cfg.Welcomed;
  j["fda"] = fda;
  j["version"] = std::string(appVersion);
  j["platform"] = PlatformName();
  j["latest"] = latest;
  j["panicReport"] = panicFile;
  j["cleaning"] = cleaningStatus();
  j["scannedAt"] = unixSeconds(finishedAt);
  j["restored"] = restored;
  j["protected"] = Json{{"names", protectedNames()}, {"endings", libraryEndings()}};
  writeJSON(w, 200, j);
}

}  // namespace nuvra
