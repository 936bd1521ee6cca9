// POST /api/reveal, POST /api/empty-trash and GET /api/trash-size.
#include <mutex>

#include "base/mutex.h"
#include "base/path.h"
#include "clean/removal.h"
#include "config/config.h"
#include "discover/tool_parse.h"
#include "platform/fda.h"
#include "platform/finder.h"
#include "scan/sizing.h"
#include "server/json_io.h"
#include "server/state.h"

namespace nuvra {

namespace {

std::string TrashDir() { return config::Home() + "/.Trash"; }

}  // namespace

void State::handleReveal(const Request& r, Reply& w) {
  IdReq req;
  (void)readBody(r, &req);  // an unreadable body is an empty id, which is not found
  std::string path;
  bool found = false;
  {
    MutexLock lock(&mu);
    auto it = candidates.find(req.id);
    if (it != candidates.end()) {
      found = true;
      path = it->second.path;
    }
  }
  if (!found) {
    writeErr(w, 404, "not found");
    return;
  }
  RevealInFileManager(path);
  writeOK(w);
}

void State::handleEmptyTrash(const Request&, Reply& w) {
  // Where the system has no Finder, each entry goes the way every other deletion goes:
  // through the home rule and the descriptor-relative removal.
  Status s = EmptyTrash(TrashDir(), [](const std::string& entry) { return removeTree(entry, nullptr).status; });
  if (!s.ok()) {
    writeErr(w, 500, "Finder said no: " + std::string(TrimSpace(s.message())));
    return;
  }
  {
    MutexLock lock(&mu);
    if (cleanup) cleanup->TrashSize = 0;
  }
  writeOK(w);
}

void State::handleTrashSize(const Request&, Reply& w) {
  bool fda = fdaGranted();
  int64_t size = 0;
  if (fda) {
    size = DirSize(TrashDir());
    MutexLock lock(&mu);
    if (cleanup) cleanup->TrashSize = size;
  }
  Json reply;
  reply["fda"] = fda;
  reply["size"] = size;
  writeJSON(w, 200, reply);
}

}  // namespace nuvra
