// hunt: the frame shared by the catalogue and every hunt of one discovery run.
//
// Hunts run on the driver's thread: they look at what is present and announce measuring
// jobs with job(). A job waits for one of six slots, measures or runs its outside program,
// and files what it found with row(), which applies the review rule, sets `busy` from the
// guard, registers the candidate and appends the row to its group. wait() returns once
// every announced job has ended.
//
// Progress: job() adds 1 to CleanTotal when it is called and the job adds 1 to CleanDone
// when it ends, on every way out (also when its work throws).
//
// Faults: an exception thrown by a job's work is caught on the job's thread; the first one
// is thrown again from wait(), after all jobs have ended, so the driver's own fault
// handling sees it.
//
// Thread-safety: job(), row() and add() may be called from the driver and from jobs at
// once. `rows` is guarded by `mu`; neither the Register callback nor ProcessRunning runs
// under it. The destructor waits for every job.
#ifndef NUVRA_DISCOVER_HUNT_H_
#define NUVRA_DISCOVER_HUNT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/job_queue.h"
#include "base/mutex.h"
#include "base/path.h"
#include "discover/report.h"
#include "platform/xdg.h"
#include "scan/progress.h"

namespace nuvra {

// Size floors shared by the hunts (allocated bytes).
inline constexpr int64_t kMiB = 1024 * 1024;
inline constexpr int64_t kFloor20MiB = 20 * kMiB;
inline constexpr int64_t kFloor50MiB = 50 * kMiB;
inline constexpr int64_t kFloor200MiB = 200 * kMiB;

// Toolchain versions that projects under the developer roots pin (the contents of their
// rust-toolchain and .python-version files), gathered while those roots are searched.
struct ProjectPins {
  std::vector<std::string> rust;    // channels or versions, such as "1.75.0" or "nightly"
  std::vector<std::string> python;  // versions, such as "3.11.4"
};

class Hunt {
 public:
  // Jobs measuring or running a tool at the same time.
  static constexpr int kSlots = 6;

  Hunt(std::string home, Register reg, Progress& prog, ProjectPins pins = {});
  ~Hunt();
  Hunt(const Hunt&) = delete;
  Hunt& operator=(const Hunt&) = delete;

  const std::string home;  // the user's home folder; may be empty when it is unknown
  const Register reg;
  Progress& prog;
  const XdgDirs xdg;  // the XDG base folders, resolved once from the environment
  const ProjectPins pins;

  // rel when it begins with "/" (after ToolPaths::systemRoot, empty in the product); the rest of rel joined to the XDG
  // cache, data or config folder when it begins with "$C/", "$D/" or "$G/"; else rel joined to home. Empty when the
  // folder it starts from is unknown, so nothing is ever looked up relative to the working directory.
  std::string abs(std::string_view rel) const;

  // Appends item to the rows of group.
  void add(const std::string& group, Item item) EXCLUDES(mu);

  // Announces a measuring job and returns at once. work runs on one of the frame's six
  // job threads, after "weighing " + label has been shown as the current step.
  void job(std::string label, std::function<void()> work);

  // Finishes a row and files it under group: a "review" row gets Action "review" and the
  // candidate kind `review`; a row with a guard gets Busy when locked (its owner's lock
  // file was found) or else from ProcessRunning; the
  // candidate {Path, kind, Paths, Size, tool, Guard} is registered and its id stored.
  void row(const std::string& group, CandidateKind kind, std::vector<std::string> tool, Item item, bool locked = false)
      EXCLUDES(mu);

  // Blocks until every announced job has ended. Throws the first fault of a job, if any.
  void wait();

  // The filed rows by group key. REQUIRES: wait() has returned.
  std::map<std::string, std::vector<Item>> takeRows() EXCLUDES(mu);

 private:
  Mutex mu;
  std::map<std::string, std::vector<Item>> rows GUARDED_BY(mu);

  JobQueue jobs{kSlots};  // the six slots of the frame; last member: waits for every job first
};

// File-system helpers of the hunts. None follows a final symbolic link.

// Whether anything (also a dangling link) is at path.
bool lexists(const std::string& path);

// rel as Hunt::abs resolves it, for the given home and XDG folders.
std::string resolvePlace(const std::string& home, const XdgDirs& xdg, std::string_view rel);

// Whether the folder open at dirfd holds a regular file CACHEDIR.TAG whose first line is
// exactly the cache-directory signature: its owner declares it a cache that may go.
bool cacheDirTagAt(int dirfd);
// The same for the folder at path (a link at path is not followed).
bool cacheDirTagged(const std::string& path);

// The folder part of a path (cleaned), "." when it has none.
std::string dirName(std::string_view path);

// a + b without overflow: the result saturates at the 64-bit limits.
int64_t addSat(int64_t a, int64_t b);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_HUNT_H_
