#include "server/clean_job.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <chrono>
#include <exception>
#include <mutex>
#include <utility>

#include "clean/removal.h"
#include "clean/safety.h"
#include "clean/valid_tool.h"
#include "config/config.h"
#include "discover/process_running.h"
#include "discover/tool_parse.h"
#include "platform/process.h"
#include "scan/sizing.h"
#include "server/crash_report.h"
#include "server/state.h"

namespace nuvra {

namespace {

constexpr std::chrono::seconds kToolLimit{900};
constexpr int64_t kGrowthFloor = 50 << 20;  // 52,428,800 bytes

std::mutex hooks_mu;
std::function<void(const std::string&)> before_each_hook;
std::function<bool(const std::vector<std::string>&)> tool_check_hook;

bool ToolAllowed(const std::vector<std::string>& argv) {
  std::lock_guard<std::mutex> lock(hooks_mu);
  return tool_check_hook ? tool_check_hook(argv) : ValidTool(argv);
}

void BeforeEach(const std::string& id) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(hooks_mu);
    hook = before_each_hook;
  }
  if (hook) hook(id);
}

std::string LastElement(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  return out;
}

// Allocated bytes of a resolved entry, measured through its open folder.
int64_t SizeAt(const Target& t, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return static_cast<int64_t>(st.st_blocks) * 512;
  return DirSizeAt(t.dir, t.name);
}

CleanResult Refusal(const std::string& id, const Candidate& c, std::string error) {
  return CleanResult{.ID = id, .Path = c.path, .Error = std::move(error)};
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const CleanResult& r) {
  j = nlohmann::ordered_json::object();
  j["id"] = r.ID;
  if (!r.Path.empty()) j["path"] = r.Path;
  j["ok"] = r.OK;
  if (r.Freed != 0) j["freed"] = r.Freed;
  if (!r.Mode.empty()) j["mode"] = r.Mode;
  if (!r.Error.empty()) j["error"] = r.Error;
}

std::string lastLine(const std::string& text) {
  std::string_view trimmed = trimSpace(text);
  size_t nl = trimmed.rfind('\n');
  std::string line(trimSpace(nl == std::string_view::npos ? trimmed : trimmed.substr(nl + 1)));
  if (line.size() > 240) line = line.substr(0, 240) + "…";
  return line;
}

bool grewTooMuch(int64_t scanned, int64_t now) {
  if (scanned <= 0) return false;
  int64_t growth = now - scanned;
  return growth > scanned / 10 && growth > kGrowthFloor;
}

bool grownSinceScan(const std::string& path, int64_t scanned) {
  return scanned > 0 && grewTooMuch(scanned, DirSize(path));
}

bool trashOnly(const std::string& kind) {
  return kind == kKindApp || kind == kKindExplore || kind == kKindBigFiles || kind == kKindInstaller;
}

void SetCleanHookForTest(std::function<void(const std::string& id)> hook) {
  std::lock_guard<std::mutex> lock(hooks_mu);
  before_each_hook = std::move(hook);
}

void SetToolCheckForTest(std::function<bool(const std::vector<std::string>& argv)> check) {
  std::lock_guard<std::mutex> lock(hooks_mu);
  tool_check_hook = std::move(check);
}

void State::runClean(std::shared_ptr<nuvra::CleanJob> job, std::vector<std::string> ids, std::string mode) {
  try {
    for (const std::string& id : ids) {
      Candidate c;
      bool found = false;
      int64_t gen = 0;
      {
        std::lock_guard<std::mutex> lock(mu);
        auto it = candidates.find(id);
        found = it != candidates.end();
        if (found) {
          c = it->second;
          job->current = LastElement(c.path);
        }
        gen = scanGen;
      }
      BeforeEach(id);
      CleanResult r = cleanOne(*job, id, found, gen, mode, c);
      std::lock_guard<std::mutex> lock(mu);
      job->results.push_back(std::move(r));
      ++job->done;
    }
  } catch (...) {
    std::string report = writeCrashReport("clean", std::current_exception());
    std::lock_guard<std::mutex> lock(mu);
    job->results.push_back(CleanResult{.Path = report, .Error = kCleanCrashed});
  }
  std::lock_guard<std::mutex> lock(mu);
  job->active = false;
  job->current.clear();
  try {
    saveScan();
  } catch (...) {
    // The job's thread must not end the process; a snapshot not written is retried by the
    // next scan or clean.
  }
}

CleanResult State::cleanOne(nuvra::CleanJob& job, const std::string& id, bool found, int64_t gen,
                            const std::string& requested, const Candidate& c) {
  if (!found) {
    int64_t idg = idGen(id);
    if (idg < 0 || idg == gen) return CleanResult{.ID = id, .Error = "unknown candidate"};
    return CleanResult{.ID = id, .Error = "stale candidate from a previous scan — rescan and select again"};
  }
  if (c.kind == kKindReview) return Refusal(id, c, "Nuvra only measures this one — it is not hers to remove");
  if (!c.guard.empty() && ProcessRunning(c.guard)) {
    return Refusal(id, c, "quit " + c.guard + " first — it is using this right now");
  }
  auto addFreed = [this, &job](int64_t n) {
    std::lock_guard<std::mutex> lock(mu);
    job.freed += n;
  };
  if (c.kind == kKindTool) return cleanTool(id, addFreed, c);

  const std::vector<std::string> paths = c.all();
  const std::vector<std::string> kept = knownKept();
  for (const std::string& p : paths) {
    Status s = (c.kind == kKindApp && p == c.path) ? appSafe(p) : assertSafe(p).status();
    if (!s.ok()) return Refusal(id, c, s.message());
    if (Status k = notKept(config::CleanPath(p), kept); !k.ok()) return Refusal(id, c, k.message());
  }
  const std::string mode = trashOnly(c.kind) ? "trash" : requested;
  const std::string home = config::Home();

  // Each path is resolved once; looking, measuring, moving, deleting and the log line all
  // use that one opened folder and name.
  int64_t sum = 0;
  int removed = 0;
  Status failure;
  for (const std::string& p : paths) {
    Result<Target> t = (c.kind == kKindApp && p == c.path) ? openAppTarget(p, home) : openTarget(p, home);
    if (!t.ok() && t.status().err() == ENOENT) continue;  // gone
    if (!t.ok()) {
      failure = t.status();
      break;
    }
    struct stat st;
    if (fstatat(t->dir, t->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    if (c.kind == kKindExplore && grewTooMuch(c.scannedSize, SizeAt(*t, st))) {
      if (removed == 0) return Refusal(id, c, "grown since the scan — rescan and pick it again");
      failure = Status::Error("grown since the scan — rescan and pick it again");
      break;
    }
    int64_t size = 0;
    if (mode == "rm") {
      Removal r = removeAt(*t, st, addFreed);
      failure = r.status;
      size = r.freed;
    } else {
      // Measured before the move, on the entry itself: the moved entry is then the user's
      // Trash's, not ours to look into.
      size = (paths.size() == 1 && c.scannedSize >= 1) ? c.scannedSize : SizeAt(*t, st);
      failure = trashAt(t->dir, t->name, t->path);
      if (failure.ok()) addFreed(size);
    }
    if (!failure.ok()) break;
    logCleanup(mode, t->path, c.kind, size);
    sum += size;
    ++removed;
  }
  if (failure.ok() && removed == 0) return Refusal(id, c, "already gone");
  if (!failure.ok()) {
    std::string error = explain(failure);
    if (sum >= 1) error = "only partly removed — " + error;
    return CleanResult{.ID = id, .Path = c.path, .Freed = sum, .Mode = mode, .Error = error};
  }
  std::lock_guard<std::mutex> lock(mu);
  candidates.erase(id);
  pruneCleanupSnapshot(id, c.path, sum, mode == "trash");
  return CleanResult{.ID = id, .Path = c.path, .OK = true, .Freed = sum, .Mode = mode};
}

CleanResult State::cleanTool(const std::string& id, const std::function<void(int64_t)>& freed, const Candidate& c) {
  if (!ToolAllowed(c.tool)) return Refusal(id, c, "that is not a command Nuvra runs — rescan and try again");
  CommandResult run = RunCommand(Command{
      .program = c.tool[0],
      .args = std::vector<std::string>(c.tool.begin() + 1, c.tool.end()),
      .extra_env = std::vector<std::string>{"HOMEBREW_NO_AUTO_UPDATE=1"},
      .limit = kToolLimit,
      .combined = true,
      .keep_tail = true,  // the last line is what gets shown
  });
  if (!run.status.ok()) {
    std::string message = lastLine(run.output);
    if (message.empty()) message = run.status.message();
    return Refusal(id, c, LastElement(c.tool[0]) + " refused: " + message);
  }
  freed(c.scannedSize);
  {
    std::lock_guard<std::mutex> lock(mu);
    candidates.erase(id);
    pruneCleanupSnapshot(id, "", c.scannedSize, false);
  }
  logCleanup("tool", JoinWords(c.tool), c.kind, c.scannedSize);
  return CleanResult{.ID = id, .Path = c.path, .OK = true, .Freed = c.scannedSize, .Mode = "tool"};
}

}  // namespace nuvra
