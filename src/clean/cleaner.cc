/*
 * Decides whether a candidate may go and by which route, then drives the supplied operations and
 * turns the result into an outcome. Clean tests kind and guard first, hands tool candidates to
 * CleanTool, and otherwise checks all paths before opening the first one. Paths are then opened,
 * taken away by Take and logged in turn. A refusal carries no mode, which sets it apart from a
 * failure met while taking paths away. The counters live as long as the Cleaner, so one instance
 * can total many candidates.
 */
#include "clean/cleaner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "base/path.h"
#include "clean/safety.h"
#include "clean/valid_tool.h"
#include "discover/process_running.h"
#include "discover/tool_parse.h"
#include "scan/sizing.h"

namespace nuvra {

namespace {

constexpr std::chrono::seconds kToolLimit{900};
constexpr int64_t kGrowthFloor = 50 << 20;  // 52,428,800 bytes

constexpr char kGrown[] = "grown since the scan — rescan and pick it again";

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

CleanOutcome Refusal(std::string error) { return CleanOutcome{.error = std::move(error)}; }

}  // namespace

CleanOps ProductCleanOps(const std::string& home, const std::string& mountTable) {
  CleanOps ops;
  ops.home = home;
  ops.open = [home](const std::string& path, bool app) -> Result<OpenEntry> {
    Result<Target> t = app ? openAppTarget(path, home) : openTarget(path, home);
    if (!t.ok()) return t.status();
    OpenEntry e{.at = std::move(*t)};
    // Looks the name up inside the folder that is already open, and does not follow a link, so st
    // describes the link itself and not its target.
    if (fstatat(e.at.dir, e.at.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
      return Status::Error("gone", ENOENT);
    }
    return e;
  };
  ops.measure = [](const OpenEntry& e) -> int64_t {
    if (!S_ISDIR(e.st.st_mode)) return static_cast<int64_t>(e.st.st_blocks) * 512;
    return DirSizeAt(e.at.dir, e.at.name);
  };
  ops.trash = [mountTable](const OpenEntry& e) { return trashAt(e.at.dir, e.at.name, e.at.path, mountTable); };
  ops.remove = [](const OpenEntry& e, const FreedFn& freed) { return removeAt(e.at, e.st, freed); };
  ops.running = [](const std::string& name) { return ProcessRunning(name); };
  ops.toolAllowed = [](const std::vector<std::string>& argv) { return ValidTool(argv); };
  ops.runTool = [](const std::vector<std::string>& argv) {
    // Needs a non-empty argv, for argv[0] as well as begin() + 1; CleanTool refuses an empty
    // command before it gets here.
    return RunCommand(Command{
        .program = argv[0],
        .args = std::vector<std::string>(argv.begin() + 1, argv.end()),
        .extra_env = std::vector<std::string>{"HOMEBREW_NO_AUTO_UPDATE=1"},
        .limit = kToolLimit,
        .combined = true,
        .keep_tail = true,  // the last line is what gets shown
    });
  };
  ops.log = logCleanup;
  return ops;
}

Cleaner::Cleaner(CleanOps ops) : ops_(std::move(ops)) {}

CleanOutcome Cleaner::Clean(const Candidate& c, CleanMode requested, const FreedFn& freed) {
  if (c.kind == CandidateKind::kReview) return Refusal("Nuvra only measures this one — it is not hers to remove");
  // Stands before the tool branch, so a running guard holds back a tool's command as well.
  if (!c.guard.empty() && ops_.running(c.guard))
    return Refusal("quit " + c.guard + " first — it is using this right now");
  if (c.kind == CandidateKind::kTool) return CleanTool(c, freed);

  const std::vector<std::string> paths = c.all();
  auto isBundle = [&c](const std::string& p) { return c.kind == CandidateKind::kApp && p == c.path; };
  // A full pass before any path is opened: one path that breaks a rule refuses the whole candidate
  // while everything is still in place.
  for (const std::string& p : paths) {
    Status s = isBundle(p) ? appSafe(p, ops_.home) : assertSafe(p, ops_.home).status();
    if (!s.ok()) return Refusal(s.message());
  }
  const CleanMode mode = trashOnly(c.kind) ? CleanMode::kTrash : requested;

  // Each path is resolved once; looking, measuring, moving, deleting and the log line all
  // use that one resolution.
  int64_t sum = 0;
  int removed = 0;
  Status failure;
  for (const std::string& p : paths) {
    Result<OpenEntry> e = ops_.open(p, isBundle(p));
    if (!e.ok() && e.status().err() == ENOENT) continue;  // gone
    if (!e.ok()) {
      failure = e.status();
      break;
    }
    // With nothing removed yet, too much growth is a plain refusal. After an earlier path went, it
    // becomes a failure instead, so that the bytes already taken are still reported.
    if (c.kind == CandidateKind::kExplore && grewTooMuch(c.scannedSize, ops_.measure(*e))) {
      if (removed == 0) return Refusal(kGrown);
      failure = Status::Error(kGrown);
      break;
    }
    int64_t size = 0;
    failure = Take(*e, mode, c, paths.size(), freed, &size);
    if (!failure.ok()) break;  // what it freed was reported to freed, but counts as not removed
    ops_.log(mode, e->at.path, c.kind, size);
    sum += size;
    ++removed;
    ++removed_;
  }
  // Runs on failure too, so paths taken away before the failing one stay in the total.
  freed_total_ += sum;
  if (failure.ok() && removed == 0) return Refusal("already gone");
  if (!failure.ok()) {
    std::string error = explain(failure);
    if (sum >= 1) error = "only partly removed — " + error;
    return CleanOutcome{.freed = sum, .mode = mode, .error = std::move(error)};
  }
  return CleanOutcome{.ok = true, .freed = sum, .mode = mode};
}

Status Cleaner::Take(const OpenEntry& e, CleanMode mode, const Candidate& c, size_t pathCount, const FreedFn& freed,
                     int64_t* size) {
  if (mode == CleanMode::kDelete) {
    Removal r = ops_.remove(e, freed);
    *size = r.freed;
    return r.status;
  }
  // Measured before the move, on the entry itself: the moved entry is then the user's
  // Trash's, not ours to look into.
  *size = (pathCount == 1 && c.scannedSize >= 1) ? c.scannedSize : ops_.measure(e);
  Status s = ops_.trash(e);
  // A move reports its bytes at once and only on success, whereas a deletion is handed freed and
  // may report bytes before it fails.
  if (s.ok()) freed(*size);
  return s;
}

CleanOutcome Cleaner::CleanTool(const Candidate& c, const FreedFn& freed) {
  if (c.tool.empty() || !ops_.toolAllowed(c.tool)) {
    return Refusal("that is not a command Nuvra runs — rescan and try again");
  }
  CommandResult run = ops_.runTool(c.tool);
  if (!run.status.ok()) {
    std::string message = lastLine(run.output);
    if (message.empty()) message = run.status.message();
    return Refusal(LastElement(c.tool[0]) + " refused: " + message);
  }
  // Nothing is measured after the command: the scanned size stands in for the bytes freed in the
  // callback, the log and the totals alike.
  freed(c.scannedSize);
  ops_.log(CleanMode::kTool, JoinWords(c.tool), c.kind, c.scannedSize);
  ++removed_;
  freed_total_ += c.scannedSize;
  return CleanOutcome{.ok = true, .freed = c.scannedSize, .mode = CleanMode::kTool};
}

bool trashOnly(CandidateKind kind) {
  return kind == CandidateKind::kApp || kind == CandidateKind::kExplore || kind == CandidateKind::kBigFiles ||
         kind == CandidateKind::kInstaller;
}

// Both limits are strict. Going from 100,000,000 to 160,000,000, the growth of 60,000,000 exceeds
// both 10,000,000 and 52,428,800, so it is too much; going from 10,000,000 to 60,000,000, it stays
// under the floor. Without a scanned size there is nothing to compare with, and the answer is
// false.
bool grewTooMuch(int64_t scanned, int64_t now) {
  if (scanned <= 0) return false;
  int64_t growth = now - scanned;
  return growth > scanned / 10 && growth > kGrowthFloor;
}

std::string lastLine(const std::string& text) {
  // Trimming the whole text first makes the last newline the one just before the last non-blank
  // line; the second trim removes that line's own indentation.
  std::string_view trimmed = TrimSpace(text);
  size_t nl = trimmed.rfind('\n');
  std::string line(TrimSpace(nl == std::string_view::npos ? trimmed : trimmed.substr(nl + 1)));
  if (line.size() > 240) line = line.substr(0, 240) + "…";
  return line;
}

}  // namespace nuvra
