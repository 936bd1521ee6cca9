// POST /api/reveal, POST /api/empty-trash and GET /api/trash-size.
#include <mutex>

#include "base/mutex.h"
#include "base/path.h"
#include "clean/removal.h"
#include "config/config.h"
#include "discover/tool_parse.h"
#include "platform/fda.h"
#include "platform/finder.h"
#include "platform/places.h"
#include "platform/trash_dirs.h"
#include "scan/sizing.h"
#include "scan/trash_size.h"
#include "server/json_io.h"
#include "server/state.h"

namespace nuvra {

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
  reveal(path);
  writeOK(w);
}

void State::handleEmptyTrash(const Request&, Reply& w) {
  Status s = EmptyTrash(UserTrashDirs(config::Home(), mountTable));
  if (!s.ok()) {
    writeErr(w, 500, Texts().revealRefused + std::string(TrimSpace(s.message())));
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
  TrashMeasure m;
  if (fda) {
    m = MeasureTrash(UserTrashDirs(config::Home(), mountTable));
    MutexLock lock(&mu);
    if (cleanup) {
      cleanup->TrashSize = m.size;
      cleanup->TrashUnreadable = m.unreadable;
    }
  }
  Json reply;
  reply["fda"] = fda;
  reply["size"] = m.size;
  reply["unreadable"] = m.unreadable;
  writeJSON(w, 200, reply);
}

}  // namespace nuvra
