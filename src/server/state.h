// The service: one mutable record, `state`, created once per process by newState, with one
// method per API endpoint. The route table (`routes`) maps method and path to those methods;
// `API` wraps a fresh state in a request handler.
//
// Locking: one lock, `mu`, guards every field below (unless a comment says otherwise), the
// contents of the maps, the fields of `cleanJob`, the maps of `hist` and the settings `cfg`.
// It is held only for short bookkeeping and for encoding the replies that show state
// (status, tree, cleanup, config) and writing the small files (settings, history,
// snapshot). It is never held while the disk is walked, a path is measured, or an outside
// program runs. Lock order: `mu` first, then the Progress record's own lock.
//
// Thread-safety: handlers run concurrently, one thread per request.
#ifndef NUVRA_SERVER_STATE_H_
#define NUVRA_SERVER_STATE_H_

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "clean/cleaner.h"
#include "clean/registry.h"
#include "config/config.h"
#include "discover/report.h"
#include "platform/finder.h"
#include "scan/exclusion_hits.h"
#include "scan/node.h"
#include "scan/progress.h"
#include "server/baseline.h"
#include "server/history.h"
#include "server/http.h"
#include "server/scan_api.h"
#include "server/scan_phase.h"
#include "server/update_check.h"

namespace nuvra {

struct CleanJob;     // server/clean_job.h
struct SpaceReport;  // server/space.h

// The program's version text, "v" and the project version (e.g. "v0.1.5").
extern const char appVersion[];
// The form a version text must have.
inline constexpr char versionPattern[] = R"(^v\d+\.\d+\.\d+$)";

using TimePoint = std::chrono::system_clock::time_point;

struct State : std::enable_shared_from_this<State> {
  Mutex mu;

  ScanStatus status GUARDED_BY(mu) = ScanStatus::kIdle;
  std::string root GUARDED_BY(mu);  // current or last scan root; "" before any scan
  std::optional<TimePoint> startedAt GUARDED_BY(mu);
  std::optional<TimePoint> finishedAt GUARDED_BY(mu);  // unset while a scan runs
  Phases phases GUARDED_BY(mu);                        // "tree", "cleanup" (and "scan") -> phase state
  // Replaced whole at each scan start; its counters are atomic and change without mu.
  std::shared_ptr<Progress> prog GUARDED_BY(mu) = std::make_shared<Progress>();
  std::shared_ptr<const Node> tree GUARDED_BY(mu);           // the last disk tree, or none; never changed in place
  std::shared_ptr<Cleanup> cleanup GUARDED_BY(mu);           // the last cleanup report, or none
  CandidateMap candidates GUARDED_BY(mu);                    // id -> candidate
  int64_t candSeq GUARDED_BY(mu) = 0;                        // sequence number of the last id of the current scan
  int64_t scanGen GUARDED_BY(mu) = 0;                        // generation of the current scan
  std::string latest GUARDED_BY(mu);                         // newer version announced by the update check, or ""
  std::string latestURL GUARDED_BY(mu);                      // its download page, or ""
  std::string panicFile GUARDED_BY(mu);                      // crash report of the last failed scan phase, or ""
  std::shared_ptr<nuvra::CleanJob> cleanJob GUARDED_BY(mu);  // the running or last clean job, or none
  bool restored GUARDED_BY(mu) = false;                      // results came from the snapshot; no scan since
  Config cfg GUARDED_BY(mu);                                 // the live settings
  std::vector<BigFile> pendingBig GUARDED_BY(mu);            // big files waiting for the cleanup report
  std::vector<std::string> keptFound GUARDED_BY(mu);         // folders with a keep mark the last walk met
  // What each exclusion pattern kept out in the current or last scan, filled in as its phases
  // end; none before any scan and for a scan restored from the snapshot.
  std::optional<ExclusionHits> excludeHits GUARDED_BY(mu);
  ScanHist hist GUARDED_BY(mu);  // earlier scans' totals per root
  // The last measurement of where the used space went, or none (server/space.h).
  std::shared_ptr<const SpaceReport> space GUARDED_BY(mu);

  // The earlier scan of the same root that the tree is compared with, or none; and the
  // tree's sizes in it (prevSizes, scan/tree_diff.h), one per node in preorder.
  std::shared_ptr<const BaselineScan> baseline GUARDED_BY(mu);
  std::vector<int64_t> treePrev GUARDED_BY(mu);

  // Serialises reading and writing the baseline files (server/baseline.h); not guarded by
  // mu and never taken while mu is held. storedGen: the newest generation stored, so that
  // a slow finisher never puts an older scan over a newer one.
  Mutex baselineFiles;
  int64_t baselineStoredGen GUARDED_BY(baselineFiles) = 0;

  // Set by newState and replaced only by tests, before serving; not guarded by mu.
  // Ends the process: "wait 150 ms, then exit with status 0".
  std::function<void()> exitSoon;
  // The work of a scan's two phases (server/scan_api.h): ScanTree and ScanCleanup.
  ScanWork work = defaultScanWork();
  // The folders whose entries the settings reply offers as volumes (platform/places.h).
  std::vector<std::string> volumeDirs;
  // The mount table whose volumes' trash folders are counted, emptied and moved into
  // (platform/trash_dirs.h): DefaultMountTable() from newState; "" (no volume, only the
  // home trash) in a state made without it.
  std::string mountTable;
  // The operations each clean job's Cleaner is built with (clean/cleaner.h), asked for
  // once per job: the real ones for the home folder of the moment.
  std::function<CleanOps()> cleanOps = [this] { return ProductCleanOps(config::Home(), mountTable); };
  // Shows a path in the file manager and returns at once (platform/finder.h).
  std::function<void(const std::string&)> reveal = RevealInFileManager;

  // Handlers (one per endpoint, in the files named after their area).
  void handleStatus(const Request& r, Reply& w);        // GET /api/status
  void handleGetConfig(const Request& r, Reply& w);     // GET /api/config
  void handlePutConfig(const Request& r, Reply& w);     // PUT /api/config
  void handleWelcome(const Request& r, Reply& w);       // POST /api/welcome
  void handleOpenPrivacy(const Request& r, Reply& w);   // POST /api/open-privacy
  void handleOpenDownload(const Request& r, Reply& w);  // POST /api/open-download
  void handleQuit(const Request& r, Reply& w);          // POST /api/quit

  // Keep marks (server/keep_api.cc).
  void handleKeep(const Request& r, Reply& w);    // POST /api/keep
  void handleUnkeep(const Request& r, Reply& w);  // POST /api/unkeep
  void handleKept(const Request& r, Reply& w);    // GET /api/kept
  // The kept folders known: those the user marked and those the last walk met. Takes mu.
  std::vector<std::string> knownKept();
  // Puts (keep) or takes away the keep mark of the requested folder. Takes mu.
  void changeKeep(const Request& r, Reply& w, bool keep);

  // Helpers called with mu held.
  Json cleaningStatus() const REQUIRES(mu);  // the "cleaning" object of the status reply

  // Scan service (server/scan_api.cc, server/snapshot.cc, server/registry.h).
  void handleScan(const Request& r, Reply& w);         // POST /api/scan
  void handleTree(const Request& r, Reply& w);         // GET /api/tree
  void handleCleanup(const Request& r, Reply& w);      // GET /api/cleanup
  void handlePanicReport(const Request& r, Reply& w);  // GET /api/panic-report
  void handleSpace(const Request& r, Reply& w);        // GET /api/space (server/space.cc)
  void handleHistory(const Request& r, Reply& w);      // GET /api/history
  // Mints "s<scanGen>-c<candSeq+1>" and moves candSeq on; stores nothing. REQUIRES: mu.
  std::string newID() REQUIRES(mu);
  // Mints an id and stores c under it; the Register callback. Takes mu.
  std::string registerCand(const Candidate& c) EXCLUDES(mu);
  // Big files of a walk as report items (at most 40, safe and unclaimed ones), each
  // registered as a "bigFiles" candidate. REQUIRES: mu.
  std::vector<Item> bigItems(const std::vector<BigFile>& big) REQUIRES(mu);
  // Records a phase's escaped failure: crash report, then (when the scan of generation
  // gen is still current) status and phase "error" and panicFile. Takes mu.
  void recoverToReport(const std::string& phase, const std::exception_ptr& failure, int64_t gen) EXCLUDES(mu);
  // The last-scan snapshot (server/snapshot.h). saveScan REQUIRES mu; restoreScan runs
  // before serving, without it.
  void saveScan() REQUIRES(mu);
  void restoreScan() EXCLUDES(mu);
  // The baseline of a restored scan, from the baseline files; before serving, without mu.
  void restoreBaseline() EXCLUDES(mu);

  // Background task, once per process (server/update_check.h): reads the version manifest
  // from src without mu, then sets latest and latestURL under mu when a newer version is
  // offered.
  void checkUpdate(const UpdateSource& src) EXCLUDES(mu);

  // Cleaning (server/clean_api.cc, server/marks.cc, server/finder_api.cc); the clean job
  // itself is server/clean_job.h.
  void handleClean(const Request& r, Reply& w);        // POST /api/clean
  void handleCleanResult(const Request& r, Reply& w);  // GET /api/clean-result
  void handleMark(const Request& r, Reply& w);         // POST /api/mark
  void handleReveal(const Request& r, Reply& w);       // POST /api/reveal
  void handleEmptyTrash(const Request& r, Reply& w);   // POST /api/empty-trash
  void handleTrashSize(const Request& r, Reply& w);    // GET /api/trash-size
  // Takes a cleaned candidate out of the stored report (server/marks.h). REQUIRES: mu.
  void pruneCleanupSnapshot(const std::string& id, const std::string& path, int64_t freed, bool trashed) REQUIRES(mu);
};

// Builds the service state from the settings: history loaded, fresh idle scan fields, the
// last scan restored, and the update check started against updates.
std::shared_ptr<State> newState(Config cfg, const UpdateSource& updates = vendorUpdateSource());

}  // namespace nuvra

#endif  // NUVRA_SERVER_STATE_H_
