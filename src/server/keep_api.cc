// POST /api/keep, POST /api/unkeep and GET /api/kept: the keep marks the user puts and takes
// away, and the list of kept folders the settings show. The marks are written outside the
// state lock; the lock guards only the settings record and the stored report.
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/mutex.h"
#include "config/config.h"
#include "scan/exclusions.h"
#include "scan/node.h"
#include "server/json_io.h"
#include "server/keep_marks.h"
#include "server/state.h"

namespace nuvra {

namespace {

// The folder a keep request names: the exact bytes of "rawPath" when sent, else "path";
// absolute and cleaned. Empty when there is none.
std::string requestedFolder(const Request& r) {
  PathReq req;
  if (!readBody(r, &req).ok()) return "";
  if (!req.rawPath.empty() && !FromRawText(req.rawPath, &req.path)) return "";
  if (req.path.empty() || req.path[0] != '/' || req.path.find('\0') != std::string::npos) return "";
  return config::CleanPath(req.path);
}

bool hasMark(const std::string& folder) {
  struct stat st;
  std::string mark = folder == "/" ? folder : folder + "/";
  mark += kKeepMark;
  return lstat(mark.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> State::knownKept() {
  MutexLock lock(&mu);
  std::set<std::string> all(keptFound.begin(), keptFound.end());
  for (const std::string& k : cfg.Kept) all.insert(config::CleanPath(k));
  return {all.begin(), all.end()};
}

void State::handleKeep(const Request& r, Reply& w) { changeKeep(r, w, true); }
void State::handleUnkeep(const Request& r, Reply& w) { changeKeep(r, w, false); }

void State::changeKeep(const Request& r, Reply& w, bool keep) {
  const std::string folder = requestedFolder(r);
  if (folder.empty()) return writeErr(w, 400, "path required");
  std::vector<std::string> bases{config::Home()};
  {
    MutexLock lock(&mu);
    for (const std::string& root : cfg.ScanRoots) bases.push_back(config::CleanPath(root));
  }
  Status s = keep ? PutKeepMark(folder, bases) : RemoveKeepMark(folder, bases);
  if (!s.ok()) return writeErr(w, s.err() == 0 || s.err() == ELOOP || s.err() == ENOTDIR ? 400 : 500, s.message());

  Status saved;
  {
    MutexLock lock(&mu);
    auto at = std::find(cfg.Kept.begin(), cfg.Kept.end(), folder);
    if (keep && at == cfg.Kept.end()) cfg.Kept.push_back(folder);
    if (!keep && at != cfg.Kept.end()) cfg.Kept.erase(at);
    if (!keep) std::erase(keptFound, folder);
    if (keep && cleanup) {
      // The findings at and below the folder go at once, as a rescan would drop them. No
      // row has the id "-": only the path decides.
      pruneCleanupSnapshot("-", folder, 0, false);
      saveScan();
    }
    saved = config::Save(cfg);
  }
  if (!saved.ok()) return writeErr(w, 500, "could not save config: " + saved.message());
  Json j;
  j["ok"] = true;
  j["path"] = folder;
  j["kept"] = keep;
  writeJSON(w, 200, j);
}

void State::handleKept(const Request&, Reply& w) {
  std::vector<std::string> known = knownKept();
  // Only folders whose mark is still there: one removed by hand is kept no more.
  std::erase_if(known, [](const std::string& k) { return !hasMark(k); });
  Json j;
  j["kept"] = known;
  writeJSON(w, 200, j);
}

}  // namespace nuvra
