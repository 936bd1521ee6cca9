#include "server/state.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/run_task.h"
#include "platform/places.h"
#include "platform/trash_dirs.h"
#include "server/crash_report.h"
#include "server/update_check.h"

namespace nuvra {

const char appVersion[] = NUVRA_VERSION;

namespace {

// Ends the process 150 ms from now with status 0. _exit, not exit: other threads keep
// running until the end, and static destructors must not run under them.
void exitAfterDelay() {
  bool started = RunTask("exit", [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::fflush(nullptr);
    _exit(0);
  });
  if (!started) {
    // No thread for the delay: the reply may be cut short, but the request to quit holds.
    std::fflush(nullptr);
    _exit(0);
  }
}

}  // namespace

std::shared_ptr<State> newState(Config cfg, const UpdateSource& updates) {
  InstallCrashReports();
  auto s = std::make_shared<State>();
  ScanHist hist = loadHist();
  {
    MutexLock lock(&s->mu);  // nothing else sees s yet; held so the compiler can check the rule
    s->hist = std::move(hist);
    s->phases = {{"tree", PhaseState::kIdle}, {"cleanup", PhaseState::kIdle}};
    s->cfg = std::move(cfg);
  }
  s->exitSoon = exitAfterDelay;
  s->volumeDirs = VolumeFolders();
  s->mountTable = DefaultMountTable();
  // The last scan, when recent, is there before the first request is served.
  s->restoreScan();
  s->restoreBaseline();
  startUpdateCheck(s, updates);
  return s;
}

}  // namespace nuvra
