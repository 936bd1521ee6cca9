#include "server/scan_api.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <utility>

#include "base/json.h"
#include "config/config.h"
#include "scan/catalog.h"
#include "scan/cleanup_driver.h"
#include "server/clean_job.h"
#include "server/crash_report.h"
#include "server/json_io.h"
#include "server/safety.h"
#include "server/small_files.h"
#include "server/state.h"


namespace nuvra {

scanWork defaultScanWork() { return scanWork{ScanTree, ScanCleanup}; }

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
std::string registerFor(state& s, int64_t gen, const Cand& c) {
  std::lock_guard<std::mutex> l(s.mu);
  if (s.scanGen != gen) return "";
  std::string id = s.newID();
  s.candidates.emplace(id, candidateFrom(c));
  return id;
}

// Runs one phase's work; an exception escaping it goes to recoverToReport.
template <typename Work>
void runPhase(const std::shared_ptr<state>& s, const char* phase, int64_t gen, Work&& work) {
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

void treeTask(std::shared_ptr<state> s, std::string path, std::shared_ptr<Progress> prog,
              int64_t gen, std::shared_ptr<std::latch> done) {
  runPhase(s, "tree", gen, [&] {
    TreeScan ts = s->work.tree(path, *prog);
    std::lock_guard<std::mutex> l(s->mu);
    if (s->scanGen != gen) return;
    s->tree = ts.root ? std::make_shared<Node>(std::move(*ts.root)) : nullptr;
    s->phases["tree"] = "done";
    if (s->tree) {
      s->hist.bytes[path] = s->tree->Size;
      s->hist.dirs[path] = prog->Dirs.load();
      s->hist.save();
    }
    if (s->cleanup) {
      s->cleanup->BigFiles = s->bigItems(ts.big);
    } else {
      s->pendingBig = std::move(ts.big);
    }
  });
  done->count_down();
}

void cleanupTask(std::shared_ptr<state> s, std::vector<std::string> devRoots,
                 std::shared_ptr<Progress> prog, int64_t gen, std::shared_ptr<std::latch> done) {
  runPhase(s, "cleanup", gen, [&] {
    state& st = *s;
    Register reg = [&st, gen](const Cand& c) { return registerFor(st, gen, c); };
    Cleanup report = s->work.cleanup(devRoots, reg, *prog);
    std::lock_guard<std::mutex> l(s->mu);
    if (s->scanGen != gen) return;
    s->cleanup = std::make_shared<Cleanup>(std::move(report));
    if (!s->pendingBig.empty()) {
      s->cleanup->BigFiles = s->bigItems(s->pendingBig);
      s->pendingBig.clear();
    }
    s->phases["cleanup"] = "done";
  });
  done->count_down();
}

void finisher(std::shared_ptr<state> s, int64_t gen, std::shared_ptr<std::latch> done) {
  done->wait();
  runPhase(s, "scan", gen, [&] {
    std::lock_guard<std::mutex> l(s->mu);
    if (s->scanGen != gen) return;
    if (s->status == "scanning") s->status = "done";
    s->finishedAt = system_clock::now();
    s->saveScan();
  });
}

}  // namespace

std::string state::newID() { return formatID(scanGen, ++candSeq); }

std::string state::registerCand(const Cand& c) {
  std::lock_guard<std::mutex> l(mu);
  std::string id = newID();
  candidates.emplace(id, candidateFrom(c));
  return id;
}

std::vector<Item> state::bigItems(const std::vector<BigFile>& big) {
  std::vector<Item> items;
  const std::string home = config::Home();
  for (const BigFile& f : big) {
    if (items.size() >= kMaxBigItems) break;
    if (!assertSafe(f.Path, home) || Claimed(home, f.Path)) continue;
    std::string id = newID();
    candidates[id] = candidate{f.Path, kKindBigFiles, {}, f.Size, {}, ""};
    Item it;
    it.ID = std::move(id);
    it.Path = f.Path;
    it.Size = f.Size;
    it.Mtime = f.Mtime;
    items.push_back(std::move(it));
  }
  return items;
}

void state::recoverToReport(const std::string& phase, const std::exception_ptr& failure,
                            int64_t gen) {
  if (!failure) return;
  // Written without the lock; a failure of an older scan still gets its report.
  std::string report = writeCrashReport(phase, failure);
  std::lock_guard<std::mutex> l(mu);
  if (scanGen != gen) return;
  status = "error";
  phases[phase] = "error";
  panicFile = report;
  finishedAt = system_clock::now();
}

void state::handleScan(const Request& r, Reply& w) {
  // A root typed with bytes that are not UTF-8 is refused rather than dropped with the
  // whole body, which would scan the default root instead.
  if (!isUTF8(r.body)) return writeErr(w, 400, "bad body");
  rootReq req;
  (void)readBody(r, &req);  // an unreadable body scans the default root
  std::string path;
  if (!req.root.empty()) {
    path = config::Expand(req.root);
  } else {
    std::lock_guard<std::mutex> l(mu);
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
  int64_t gen;
  {
    std::lock_guard<std::mutex> l(mu);
    if (status == "scanning") return writeErr(w, 409, "scan already running");
    if (cleanJob && cleanJob->active)
      return writeErr(w, 409, "cleaning in progress \u2014 let her finish first");
    status = "scanning";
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
    prog = std::make_shared<Progress>();
    this->prog = prog;
    phases = {{"tree", "running"}, {"cleanup", "running"}};
    devRoots = cfg.DevRoots;
  }

  auto self = shared_from_this();
  auto done = std::make_shared<std::latch>(2);
  int started = 0;
  try {
    std::thread(treeTask, self, path, prog, gen, done).detach();
    ++started;
    std::thread(cleanupTask, self, std::move(devRoots), prog, gen, done).detach();
    ++started;
    std::thread(finisher, self, gen, done).detach();
  } catch (...) {
    // No thread to be had: a phase that never started counts as ended, and the scan as
    // failed, so that it does not stay "scanning" for ever.
    for (int i = started; i < 2; ++i) done->count_down();
    recoverToReport("scan", std::current_exception(), gen);
  }
  writeOK(w);
}

void state::handleTree(const Request&, Reply& w) {
  std::lock_guard<std::mutex> l(mu);
  if (!tree) return writeErr(w, 404, "no scan yet");
  writeJSON(w, 200, ToJson(*tree));
}

void state::handleCleanup(const Request&, Reply& w) {
  std::lock_guard<std::mutex> l(mu);
  if (!cleanup) return writeErr(w, 404, "no scan yet");
  writeJSON(w, 200, OrderedJson(*cleanup));
}

void state::handlePanicReport(const Request&, Reply& w) {
  std::string file;
  {
    std::lock_guard<std::mutex> l(mu);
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
