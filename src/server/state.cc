#include "server/state.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/places.h"
#include "server/update_check.h"

namespace nuvra {

const char appVersion[] = NUVRA_VERSION;

namespace {

// Ends the process 150 ms from now with status 0. _exit, not exit: other threads keep
// running until the end, and static destructors must not run under them.
void exitAfterDelay() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::fflush(nullptr);
    _exit(0);
  }).detach();
}

}  // namespace

std::shared_ptr<State> newState(Config cfg, const UpdateSource& updates) {
  auto s = std::make_shared<State>();
  s->hist = loadHist();
  s->phases = {{"tree", "idle"}, {"cleanup", "idle"}};
  s->cfg = std::move(cfg);
  s->exitSoon = exitAfterDelay;
  s->volumeDirs = VolumeFolders();
  // The last scan, when recent, is there before the first request is served.
  s->restoreScan();
  s->restoreBaseline();
  startUpdateCheck(s, updates);
  return s;
}

}  // namespace nuvra
