#include "server/scan_api.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <latch>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/json.h"
#include "base/mutex.h"
#include "base/run_task.h"
#include "base/small_files.h"
#include "clean/safety.h"
#include "config/config.h"
#include "discover/catalog.h"
#include "discover/cleanup_driver.h"
#include "scan/tree_diff.h"
#include "server/clean_job.h"
#include "server/crash_report.h"
#include "server/json_io.h"
#include "server/space.h"
#include "server/state.h"
#include "server/tree_view.h"

namespace nuvra {

ScanWork defaultScanWork() {
  return ScanWork{
      [](const std::string& root, Progress& prog, const Exclusions& ex) { return ScanTree(root, prog, ex); },
      [](const std::vector<std::string>& devRoots, const Register& reg, Progress& prog, const Exclusions& ex,
         const std::string& mountTable) { return ScanCleanup(devRoots, reg, prog, ex, mountTable); }};
}

Exclusions ScanExclusions(const Config& cfg) {
  std::vector<std::string> roots;
  for (const auto* list : {&cfg.ScanRoots, &cfg.DevRoots}) {
    for (const std::string& r : *list) roots.push_back(config::CleanPath(r));
  }
  return Exclusions(cfg.Exclude, std::move(roots));
}

namespace {

using std::chrono::system_clock;

// Every link in path resolved; path itself when that fails.
std::string resolveLinks(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return path;
  std::string out = r;
  free(r);
  return out;
}

// Registers c for the scan of generation gen; a late phase of an older scan registers
// nothing (its report is never published) and gets an empty id.
std::string registerFor(State& s, int64_t gen, const Candidate& c) {
  MutexLock l(&s.mu);
  if (s.scanGen != gen) return "";
  std::string id = s.newID();
  s.candidates.emplace(id, c);
  return id;
}

// Runs one phase's work; an exception escaping it goes to recoverToReport.
template <typename Work>
void runPhase(const std::shared_ptr<State>& s, const char* phase, int64_t gen, Work&& work) {
  try {
    work();
  } catch (...) {
    try {
      s->recoverToReport(phase, std::current_exception(), gen);
    } catch (...) {
      // Recording the failure failed too (no memory left, most likely): nothing more can
      // be done for this task, and the process must go on.
    }
  }
}

// The newest stored baseline of root. Takes the baseline files' lock.
std::shared_ptr<const BaselineScan> storedBaseline(State& s, const std::string& root) {
  MutexLock f(&s.baselineFiles);
  return baselineBefore(loadBaselines(root), -1, system_clock::time_point::max());
}

// Stores the finished scan as the baseline of the next scan of its root, unless a newer
// scan was stored first. Takes the baseline files' lock; every failure is ignored (the next
// scan then compares with an older baseline, or with none).
void storeScanBaseline(State& s, const BaselineScan& b) {
  MutexLock f(&s.baselineFiles);
  if (b.scanGen < s.baselineStoredGen) return;
  s.baselineStoredGen = b.scanGen;
  (void)storeBaseline(b);
}

int64_t unixSeconds(system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// carried: the previous scan of the same root when it was still in memory at the start.
// Whether path is one of folders (sorted) or lies below one.
bool atOrBelowAny(const std::vector<std::string>& folders, const std::string& path) {
  for (const std::string& f : folders) {
    if (path == f ||
        (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && (path[f.size()] == '/' || f == "/"))) {
      return true;
    }
  }
  return false;
}

// Adds what one phase's patterns kept out to the scan's table, where every pattern of ex
// has its entry. REQUIRES: s.mu held, and the phase's scan is the current one.
void addExcludeHits(State& s, const ExclusionHits& hits, const Exclusions& ex) REQUIRES(s.mu) {
  if (!s.excludeHits) s.excludeHits.emplace();
  for (const IgnorePattern& p : ex.patterns.patterns()) (*s.excludeHits)[p.text];
  MergeExclusionHits(*s.excludeHits, hits, ex.roots);
}

void treeTask(std::shared_ptr<State> s, std::string path, std::shared_ptr<Progress> prog, int64_t gen,
              std::shared_ptr<std::latch> done, std::shared_ptr<const BaselineScan> carried,
              std::shared_ptr<const Exclusions> ex) {
  std::optional<int64_t> counted;
  runPhase(s, "tree", gen, [&] {
    TreeScan ts = s->work.tree(path, *prog, *ex);
    // Big files in kept folders are never offered: the walk found every mark below the
    // root; one above it keeps them all.
    if (!KeptFolderOf(path).empty()) {
      ts.big.clear();
    } else if (!ts.kept.empty()) {
      std::erase_if(ts.big, [&ts](const BigFile& f) { return atOrBelowAny(ts.kept, f.Path); });
    }
    std::shared_ptr<Node> tree = ts.root ? std::make_shared<Node>(std::move(*ts.root)) : nullptr;
    // Compared outside the lock: both trees are pruned, and neither is shared yet.
    std::shared_ptr<const BaselineScan> base;
    std::vector<int64_t> prev;
    if (tree) {
      base = carried ? std::move(carried) : storedBaseline(*s, path);
      prev = prevSizes(*tree, base ? base->tree.get() : nullptr);
    }
    MutexLock l(&s->mu);
    if (s->scanGen != gen) return;
    s->tree = std::move(tree);
    s->baseline = std::move(base);
    s->treePrev = std::move(prev);
    s->phases["tree"] = PhaseState::kDone;
    s->keptFound = std::move(ts.kept);
    addExcludeHits(*s, ts.excludeHits, *ex);
    if (s->tree) {
      s->hist.record(path, HistScan{unixSeconds(system_clock::now()), s->tree->Size, prog->Dirs.load()});
      s->hist.save();
      counted = countedBytes(*s->tree);
    }
    if (s->cleanup) {
      s->cleanup->BigFiles = s->bigItems(ts.big);
    } else {
      s->pendingBig = std::move(ts.big);
    }
  });
  // Where the rest of the disk's used space went, measured once now so that the findings
  // view finds it ready. A failure here is no failure of the scan: the endpoint measures
  // again when asked.
  if (counted) {
    try {
      (void)refreshSpace(*s, path, *counted, gen);
    } catch (...) {
    }
  }
  done->count_down();
}

void cleanupTask(std::shared_ptr<State> s, std::vector<std::string> devRoots, std::shared_ptr<Progress> prog,
                 int64_t gen, std::shared_ptr<std::latch> done, std::shared_ptr<const Exclusions> ex) {
  runPhase(s, "cleanup", gen, [&] {
    State& st = *s;
    Register reg = [&st, gen](const Candidate& c) { return registerFor(st, gen, c); };
    Cleanup report = s->work.cleanup(devRoots, reg, *prog, *ex, s->mountTable);
    MutexLock l(&s->mu);
    if (s->scanGen != gen) return;
    addExcludeHits(*s, report.ExcludeHits, *ex);
    report.ExcludeHits.clear();  // kept in the state's table, not twice
    s->cleanup = std::make_shared<Cleanup>(std::move(report));
    if (!s->pendingBig.empty()) {
      s->cleanup->BigFiles = s->bigItems(s->pendingBig);
      s->pendingBig.clear();
    }
    s->phases["cleanup"] = PhaseState::kDone;
  });
  done->count_down();
}

void finisher(std::shared_ptr<State> s, int64_t gen, std::shared_ptr<std::latch> done) {
  done->wait();
  runPhase(s, "scan", gen, [&] {
    BaselineScan next;
    {
      MutexLock l(&s->mu);
      if (s->scanGen != gen) return;
      if (s->status == ScanStatus::kScanning) s->status = ScanStatus::kDone;
      s->finishedAt = system_clock::now();
      s->saveScan();
      if (s->status != ScanStatus::kDone || !s->tree || !s->cleanup) return;
      next = BaselineScan{s->root, *s->finishedAt, gen, s->tree, findingSizes(*s->cleanup)};
    }
    storeScanBaseline(*s, next);
  });
}

}  // namespace

std::string State::newID() { return formatID(scanGen, ++candSeq); }

std::string State::registerCand(const Candidate& c) {
  MutexLock l(&mu);
  std::string id = newID();
  candidates.emplace(id, c);
  return id;
}

std::vector<Item> State::bigItems(const std::vector<BigFile>& big) {
  std::vector<Item> items;
  const std::string home = config::Home();
  // A file some hunt reported already, by itself or inside a folder it reported, is
  // billed there, not a second time as a big file.
  std::unordered_set<std::string> reported;
  for (const auto& [id, c] : candidates) {
    if (c.kind == CandidateKind::kTool) continue;
    for (const std::string& p : c.all()) reported.insert(p);
  }
  auto reportedAlready = [&reported](const std::string& path) {
    for (size_t slash = path.size(); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
      if (reported.count(path.substr(0, slash))) return true;
    }
    return false;
  };
  for (const BigFile& f : big) {
    if (items.size() >= kMaxBigItems) break;
    if (!assertSafe(f.Path, home) || Claimed(home, f.Path) || reportedAlready(f.Path)) continue;
    std::string id = newID();
    candidates[id] = Candidate{f.Path, CandidateKind::kBigFiles, {}, f.Size, {}, ""};
    Item it;
    it.ID = std::move(id);
    it.Path = f.Path;
    it.Size = f.Size;
    it.Mtime = f.Mtime;
    items.push_back(std::move(it));
  }
  return items;
}

void State::recoverToReport(const std::string& phase, const std::exception_ptr& failure, int64_t gen) {
  if (!failure) return;
  // Written without the lock; a failure of an older scan still gets its report.
  std::string report = writeCrashReport(phase, failure);
  MutexLock l(&mu);
  if (scanGen != gen) return;
  status = ScanStatus::kError;
  phases[phase] = PhaseState::kError;
  panicFile = report;
  finishedAt = system_clock::now();
}

void State::handleScan(const Request& r, Reply& w) {
  // A root typed with bytes that are not UTF-8 is refused rather than dropped with the
  // whole body, which would scan the default root instead.
  if (!isUTF8(r.body)) return writeErr(w, 400, "bad body");
  RootReq req;
  (void)readBody(r, &req);  // an unreadable body scans the default root
  std::string path;
  if (!req.root.empty()) {
    path = config::Expand(req.root);
  } else {
    MutexLock l(&mu);
    path = cfg.ScanRoots.empty() ? config::Home() : cfg.ScanRoots.front();
  }
  // A path with a NUL byte names no file; the system would see only the text before it.
  if (path.find('\0') != std::string::npos) return writeErr(w, 400, "path not found: " + path);
  path = resolveLinks(path);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return writeErr(w, 400, "path not found: " + path);
  if (!S_ISDIR(st.st_mode)) return writeErr(w, 400, "not a directory: " + path);

  std::shared_ptr<Progress> prog;
  std::vector<std::string> devRoots;
  std::shared_ptr<const Exclusions> ex;
  std::shared_ptr<const BaselineScan> carried;
  int64_t gen;
  {
    MutexLock l(&mu);
    if (status == ScanStatus::kScanning) return writeErr(w, 409, "scan already running");
    if (cleanJob && cleanJob->active) return writeErr(w, 409, "cleaning in progress \u2014 let her finish first");
    // The last completed scan of this root is still here: it is the new scan's baseline,
    // without reading it back from disk.
    if (status == ScanStatus::kDone && tree && cleanup && finishedAt && root == path) {
      carried =
          std::make_shared<const BaselineScan>(BaselineScan{root, *finishedAt, scanGen, tree, findingSizes(*cleanup)});
    }
    baseline.reset();
    treePrev.clear();
    status = ScanStatus::kScanning;
    root = path;
    startedAt = system_clock::now();
    finishedAt.reset();
    tree.reset();
    cleanup.reset();
    candidates.clear();
    candSeq = 0;
    gen = ++scanGen;
    panicFile.clear();
    restored = false;
    pendingBig.clear();
    excludeHits.reset();
    prog = std::make_shared<Progress>();
    this->prog = prog;
    phases = {{"tree", PhaseState::kRunning}, {"cleanup", PhaseState::kRunning}};
    devRoots = cfg.DevRoots;
    ex = std::make_shared<const Exclusions>(ScanExclusions(cfg));
  }

  auto self = shared_from_this();
  auto done = std::make_shared<std::latch>(2);
  int started = 0;
  bool ok = RunTask("tree", [=, carried = std::move(carried)]() mutable {
    treeTask(self, path, prog, gen, done, std::move(carried), ex);
  });
  ok = ok && (++started, RunTask("cleanup", [=, devRoots = std::move(devRoots)]() mutable {
         cleanupTask(self, std::move(devRoots), prog, gen, done, ex);
       }));
  ok = ok && (++started, RunTask("scan", [=] { finisher(self, gen, done); }));
  if (!ok) {
    // No thread to be had: a phase that never started counts as ended, and the scan as
    // failed, so that it does not stay "scanning" for ever.
    for (int i = started; i < 2; ++i) done->count_down();
    recoverToReport("scan",
                    std::make_exception_ptr(std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again), "cannot start a scan task")),
                    gen);
  }
  writeOK(w);
}

void State::handleTree(const Request&, Reply& w) {
  TreeView view;
  {
    MutexLock l(&mu);
    view = TakeTreeView(*this);
  }
  // Encoded without the lock: a large tree never holds up the status reply.
  if (!view.tree) return writeErr(w, 404, "no scan yet");
  writeJSON(w, 200, EncodeTreeView(view));
}

namespace {

// Gives every row of the list at key "prev": its size in the baseline's report, or null.
void addFindingPrev(OrderedJson& rows, const std::map<std::string, int64_t>* before) {
  if (!rows.is_array()) return;
  for (OrderedJson& row : rows) {
    if (!row.is_object()) continue;
    auto path = row.find("path");
    std::map<std::string, int64_t>::const_iterator hit;
    if (before && path != row.end() && path->is_string() &&
        (hit = before->find(path->get_ref<const std::string&>())) != before->end()) {
      row["prev"] = hit->second;
    } else {
      row["prev"] = nullptr;
    }
  }
}

}  // namespace

void State::handleCleanup(const Request&, Reply& w) {
  MutexLock l(&mu);
  if (!cleanup) return writeErr(w, 404, "no scan yet");
  OrderedJson j = *cleanup;
  const std::map<std::string, int64_t>* before = baseline ? &baseline->findings : nullptr;
  for (const char* key : {"nodeModules", "artifacts", "caches", "nodeVersions", "bigFiles", "info"}) {
    addFindingPrev(j[key], before);
  }
  if (j["groups"].is_array()) {
    for (OrderedJson& g : j["groups"]) addFindingPrev(g["items"], before);
  }
  writeJSON(w, 200, j);
}

void State::handleHistory(const Request& r, Reply& w) {
  std::optional<std::string> root = r.param("root");
  if (!root || root->empty()) return writeErr(w, 400, "root is required");
  // The same root a scan of this text would walk.
  std::string path = config::Expand(*root);
  if (path.find('\0') == std::string::npos) path = resolveLinks(path);
  OrderedJson list = OrderedJson::array();
  MutexLock l(&mu);
  if (auto it = hist.scans.find(path); it != hist.scans.end()) {
    for (const HistScan& s : it->second) {
      OrderedJson e = OrderedJson::object();
      e["scannedAt"] = s.scannedAt;
      e["bytes"] = s.bytes;
      e["dirs"] = s.dirs;
      list.push_back(std::move(e));
    }
  }
  writeJSON(w, 200, list);
}

void State::handlePanicReport(const Request&, Reply& w) {
  std::string file;
  {
    MutexLock l(&mu);
    file = panicFile;
  }
  if (file.empty()) return writeErr(w, 404, "no crash report");
  // Reports are a few kilobytes; the bound only keeps a stray huge file out of memory.
  Result<std::string> text = readSmallFile(file, size_t{16} << 20);
  if (!text) return writeErr(w, 500, "report unreadable: " + text.status().message());
  w.status = 200;
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
  w.body = std::move(*text);
}

}  // namespace nuvra
