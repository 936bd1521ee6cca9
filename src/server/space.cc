// GET /api/space and the measuring behind it.
#include "server/space.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "base/mutex.h"
#include "platform/home.h"
#include "platform/trash_dirs.h"
#include "scan/sizing.h"
#include "scan/walker.h"
#include "server/json_io.h"
#include "server/state.h"

namespace nuvra {

namespace {

// Measures a volume and cuts its used bytes into parts. State::handleSpace copies the scan's root,
// counted size and generation under mu, answers from the stored report while that is fresh, and
// otherwise calls refreshSpace with the lock released. There measureSpace looks up the volume,
// sums trash through trashOutside, and hands the figures to shareUsed; ToJson renders the outcome.
// The generation ties a report to its scan, so one that finishes after a newer scan began is
// returned to its caller but not stored.
int64_t atLeast0(int64_t v) { return v > 0 ? v : 0; }

// Whether path is dir or lies below it (both absolute and clean).
bool within(const std::string& path, const std::string& dir) {
  // Needs its own case: the test below would look for a slash at index 1, which "/home" does not
  // have there.
  if (dir == "/") return true;
  // The slash check keeps "/a/bc" from passing as below "/a/b"; the size check before it keeps the
  // index in range.
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// Returns "" when the path cannot be resolved, for instance because it is missing. With a null
// buffer realpath allocates the result, so it is freed here after the copy.
std::string resolved(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return "";
  std::string out = r;
  free(r);
  return out;
}

// Whether the walk of root counted what lies at path (inside root).
bool walked(const std::string& path, const std::string& root) {
  if (root != "/") return true;
  for (const std::string& skip : rootSkips()) {
    if (within(path, skip)) return false;
  }
  return true;
}

OrderedJson part(const char* key, const std::string& label, int64_t bytes) {
  OrderedJson p;
  p["key"] = key;
  p["label"] = label;
  p["bytes"] = bytes;
  return p;
}

}  // namespace

// Each part takes the smaller of its claim and what is left, so the order of the steps is the
// priority. With used 50, scanned 60, trash 10 and deletedOpen 5: 5 leaves 45, 10 leaves 35,
// scanned is cut to 35 and elsewhere gets 0.
UsedShares shareUsed(int64_t used, int64_t scanned, int64_t trash, int64_t deletedOpen) {
  UsedShares s;
  int64_t left = atLeast0(used);
  s.deletedOpen = std::min(atLeast0(deletedOpen), left);
  left -= s.deletedOpen;
  s.trash = std::min(atLeast0(trash), left);
  left -= s.trash;
  s.scanned = std::min(atLeast0(scanned), left);
  left -= s.scanned;
  s.elsewhere = left;
  return s;
}

int64_t trashOutside(const std::vector<std::string>& trashDirs, const std::string& root, uint64_t dev,
                     int64_t scanned) {
  std::set<std::string> seen;
  int64_t sum = 0;
  for (const std::string& dir : trashDirs) {
    std::string at = resolved(dir);
    // Comparing resolved paths makes a link, or a spelling with a trailing slash, the same entry
    // as the folder itself.
    if (at.empty() || !seen.insert(at).second) continue;
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || static_cast<uint64_t>(st.st_dev) != dev) continue;
    if (within(at, root)) {
      if (!walked(at, root)) sum += DirSize(at);
    } else if (within(root, at)) {
      // The folder's size includes what the walk of root already counted, so that is taken off: 10
      // MB with 4 MB scanned adds 6 MB. The clamp covers a folder that has shrunk below the scan's
      // older figure.
      sum += atLeast0(DirSize(at) - scanned);
    } else {
      sum += DirSize(at);
    }
  }
  return sum;
}

int64_t countedBytes(const Node& tree) { return atLeast0(tree.Size - systemHeldBytes(tree)); }

Result<SpaceReport> measureSpace(const std::string& root, int64_t scanned, const std::string& mountTable) {
  // Must come first, because the device number found here selects both the trash folders and the
  // open files.
  Result<VolumeSpace> vol = VolumeOf(root);
  if (!vol) return vol.status();
  SpaceReport r;
  r.vol = std::move(*vol);
  int64_t trash = trashOutside(UserTrashDirs(HomeDir(), mountTable), root, r.vol.dev, scanned);
  r.open = FindDeletedOpenFiles(r.vol.dev);
  // Passing 0 when the files cannot be measured leaves their bytes in elsewhere, which is what the
  // longer label in ToJson tells the user.
  r.shares = shareUsed(r.vol.used, scanned, trash, r.open.measurable ? r.open.bytes : 0);
  // Stamped after the slow work, so measuring time does not use up the kSpaceFresh period.
  r.at = std::chrono::steady_clock::now();
  return r;
}

OrderedJson ToJson(const SpaceReport& r) {
  OrderedJson j;
  j["mount"] = r.vol.mount;
  j["total"] = r.vol.total;
  j["used"] = r.vol.used;
  j["free"] = r.vol.free;
  j["reserved"] = r.vol.reserved;
  OrderedJson parts = OrderedJson::array();
  parts.push_back(part("scanned", "The scanned folder", r.shares.scanned));
  parts.push_back(part("trash", "The Trash", r.shares.trash));
  if (r.open.measurable) {
    OrderedJson p = part("deletedOpen", "Deleted but still open", r.shares.deletedOpen);
    OrderedJson holders = OrderedJson::array();
    for (const DeletedFileHolder& h : r.open.holders) {
      OrderedJson o;
      o["pid"] = h.pid;
      o["name"] = h.name;
      o["bytes"] = h.bytes;
      holders.push_back(std::move(o));
    }
    p["holders"] = std::move(holders);
    parts.push_back(std::move(p));
  }
  parts.push_back(part("elsewhere",
                       r.open.measurable ? "Everything else"
                                         : "Everything else, deleted files still held open included (this "
                                           "system does not let her measure those)",
                       r.shares.elsewhere));
  j["parts"] = std::move(parts);
  return j;
}

Result<std::shared_ptr<const SpaceReport>> refreshSpace(State& s, const std::string& root, int64_t scanned,
                                                        int64_t gen) {
  Result<SpaceReport> m = measureSpace(root, scanned, s.mountTable);
  if (!m) return m.status();
  m->gen = gen;
  auto kept = std::make_shared<const SpaceReport>(std::move(*m));
  MutexLock l(&s.mu);
  // A new scan may have started while this one was measured without the lock; storing then would
  // put an old root's figures beside the new scan.
  if (s.scanGen == gen) s.space = kept;
  return kept;
}

void State::handleSpace(const Request&, Reply& w) {
  std::string at;
  int64_t scanned, gen;
  std::shared_ptr<const SpaceReport> last;
  {
    MutexLock l(&mu);
    if (!tree) return writeErr(w, 404, "no scan yet");
    at = root;
    scanned = countedBytes(*tree);
    gen = scanGen;
    // Copying the shared pointer keeps this report alive after the lock is gone, even if another
    // request replaces space.
    last = space;
  }
  if (last && last->gen == gen && std::chrono::steady_clock::now() - last->at < kSpaceFresh) {
    return writeJSON(w, 200, ToJson(*last));
  }
  Result<std::shared_ptr<const SpaceReport>> fresh = refreshSpace(*this, at, scanned, gen);
  if (!fresh) return writeErr(w, 500, "could not measure the disk: " + fresh.status().message());
  writeJSON(w, 200, ToJson(**fresh));
}

}  // namespace nuvra
