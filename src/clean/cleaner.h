// The cleaning engine: takes one candidate away — to the Trash, deleted, or by its owning
// tool's command — and says what came of it.
//
// A Cleaner is built with its operations (`CleanOps`): resolving a path, measuring,
// trashing, deleting, the process check, the tool allow-list, running a tool and the
// cleanup log. `ProductCleanOps` gives the real ones; tests hand in fakes that fail. The
// safety rules (clean/safety.h) are applied by the engine itself, to every path, before
// any operation touches it.
//
// Rules of a clean:
// - A "review" candidate is refused; so is one whose guard process runs.
// - A tool candidate runs its command when the allow-list accepts it; on success the
//   candidate's scanned size counts as freed.
// - Every other candidate has each of its paths resolved once and then taken away through
//   that resolution: app bundles by the applications rule, the rest by the home rule.
//   Kinds app, explore, bigFiles and installer always go to the Trash. A marked folder
//   (explore) that grew too much since the scan is refused. A path already gone is
//   skipped; when every path was gone the result is "already gone". The first failure
//   stops the candidate; what went before it is reported as partly removed.
// - Every path taken away and every tool run is logged.
//
// Results are values; nothing here throws by design (an operation that throws is a fault
// of the caller's job).
//
// Thread-safety: a Cleaner is used by one thread at a time. The operations are called on
// that thread.
#ifndef NUVRA_CLEAN_CLEANER_H_
#define NUVRA_CLEAN_CLEANER_H_

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "clean/clean_mode.h"
#include "clean/removal.h"
#include "discover/candidate.h"
#include "platform/process.h"
#include "platform/remove_tree.h"

namespace nuvra {

// A path resolved once: its open folder and name, and the entry's metadata read there
// without following links.
struct OpenEntry {
  Target at;
  struct stat st {};
};

// What the engine does to the disk and the world. Every field must be set.
struct CleanOps {
  std::string home;  // the home folder the safety rules keep removals inside
  // Resolves path once; app: the main bundle of an application. An error carrying ENOENT
  // means nothing is there.
  std::function<Result<OpenEntry>(const std::string& path, bool app)> open;
  // Allocated bytes of the entry (everything below it for a folder).
  std::function<int64_t(const OpenEntry&)> measure;
  // Moves the entry into the user's Trash.
  std::function<Status(const OpenEntry&)> trash;
  // Deletes the entry for good, reporting freed bytes as it goes.
  std::function<Removal(const OpenEntry&, const FreedFn&)> remove;
  // Whether a process of that name runs.
  std::function<bool(const std::string& name)> running;
  // Whether argv is a command the program may run.
  std::function<bool(const std::vector<std::string>& argv)> toolAllowed;
  // Runs argv (argv[0] absolute) to its end or its time limit.
  std::function<CommandResult(const std::vector<std::string>& argv)> runTool;
  // Records one thing taken away.
  std::function<void(CleanMode mode, const std::string& path, CandidateKind kind, int64_t freed)> log;
};

// The real operations: the Trash, deletion and measuring of clean/removal.h and
// scan/sizing.h beneath home, the process table, the tool allow-list, tools run with a
// 15-minute limit, and the cleanup log. The Trash finds the volumes in mountTable
// (platform/trash_dirs.h).
CleanOps ProductCleanOps(const std::string& home, const std::string& mountTable);

// The outcome for one candidate.
struct CleanOutcome {
  bool ok = false;                // cleaned completely
  int64_t freed = 0;              // bytes of the paths completely removed or moved
  std::optional<CleanMode> mode;  // set once the candidate was taken on, also on failure
  std::string error;              // the reason, worded for the user

  bool operator==(const CleanOutcome&) const = default;
};

class Cleaner {
 public:
  explicit Cleaner(CleanOps ops);

  // Takes c away. requested is kTrash or kDelete, the user's choice for the kinds that
  // allow it. freed is called with bytes as they are freed, also when the candidate fails
  // part way.
  CleanOutcome Clean(const Candidate& c, CleanMode requested, const FreedFn& freed);

  // Paths taken away and tool commands run successfully so far, and their bytes.
  int64_t removed() const { return removed_; }
  int64_t freedTotal() const { return freed_total_; }

 private:
  CleanOutcome CleanTool(const Candidate& c, const FreedFn& freed);
  // Moves or deletes one resolved entry; returns the failure, adds the bytes to *size.
  Status Take(const OpenEntry& e, CleanMode mode, const Candidate& c, size_t pathCount, const FreedFn& freed,
              int64_t* size);

  CleanOps ops_;
  int64_t removed_ = 0;
  int64_t freed_total_ = 0;
};

// Whether candidates of this kind always go to the Trash: app, explore, bigFiles,
// installer.
bool trashOnly(CandidateKind kind);

// Whether a marked folder grew too much since the scan: scanned above 0 and the growth
// (now − scanned) above both a tenth of scanned and 50 MiB.
bool grewTooMuch(int64_t scanned, int64_t now);

// The last non-blank line of a command's output: trimmed, cut to its first 240 bytes with
// "…" appended when longer.
std::string lastLine(const std::string& text);

}  // namespace nuvra

#endif  // NUVRA_CLEAN_CLEANER_H_
