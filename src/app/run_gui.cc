#include "app/run_gui.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/assets.h"
#include "base/small_files.h"
#include "platform/instance_lock.h"
#include "server/http.h"
#include "server/routes.h"
#include "shell/window.h"
#include "shell/window_module.h"

namespace nuvra {
namespace {

// The name under which the desktop knows the program: icon, window class, desktop entry.
constexpr char kAppID[] = "nuvra";

// The service's handler seen through the shell's request and reply.
WindowHandler serviceHandler(Handler api) {
  return [api = std::move(api)](const WindowRequest& in, WindowReply& out) {
    Request r;
    r.method = in.method;
    r.path = in.path;
    r.query = in.query;
    r.headers.reserve(in.headers.size());
    for (const auto& [name, value] : in.headers) r.headers.push_back({name, value});
    r.body = in.body;
    Reply w;
    api(r, w);
    out.status = w.status;
    out.headers.clear();
    for (auto& h : w.headers) out.headers.emplace_back(std::move(h.name), std::move(h.value));
    out.body = std::move(w.body);
  };
}

}  // namespace

Status runGUI(const Config& cfg) {
  // Before anything else, so that a second start does no work at all. A lock file that
  // cannot be made (an unwritable home, no folder for it) does not stop the program; it
  // runs unguarded.
  const AppDirs dirs = config::Dirs();
  std::optional<InstanceLock> held;
  if (!dirs.lock.empty()) {
    (void)makeDirs(dirs.lock, AppDirMode());
    auto lock = InstanceLock::Acquire(dirs.lock + "/" + kInstanceID + ".lock");
    if (lock.ok() && !lock->held()) return Status::Ok();
    if (lock.ok()) held = std::move(*lock);
  }

  // The window's libraries are loaded only now, so that no other run mode maps them.
  Result<const WindowShell*> shell = LoadWindowShell();
  if (!shell) return shell.status();
  if (Status s = (*shell)->startWindowSystem(kAppID); !s.ok()) return s;

  const AssetTree& tree = Assets();
  WindowOptions opt;
  opt.title = "NUVRA";
  opt.width = 1280;
  opt.height = 860;
  opt.minWidth = 920;
  opt.minHeight = 620;
  opt.background = {26, 26, 25, 255};
  opt.darkAppearance = true;
  opt.appId = kAppID;
  opt.assets = [&tree](std::string_view rel) { return tree.Find(rel); };
  opt.fallback = serviceHandler(API(cfg));  // builds the state: snapshot restore, update check
  opt.maxBody = kMaxBodyKeep;
  opt.dataDir = dirs.webData;
  opt.cacheDir = dirs.webCache;
#ifdef NUVRA_WINDOW_PROBE
  // Test builds only: the smoke test's fixed probe (platform/window.h).
  if (const char* dir = std::getenv("NUVRA_TEST_WINDOW_PROBE")) opt.probeDir = dir;
#endif

  if (Status s = (*shell)->runWindow(opt); !s.ok()) return s;
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace nuvra
