// Window mode, the default run mode: the program in one desktop window.
//
// The window hosts the embedded user interface; the page's requests reach the service in
// this process through the window shell (platform/window.h): GET requests for embedded
// files are answered from them, everything else goes to the service's handler (`API`).
// No network port is opened.
//
// One instance per user: a second start while a window is open opens nothing and ends at
// once with status 0; the first carries on. The lock is an flock on a file in the support
// folder, so a crashed instance never leaves it stuck.
//
// Thread-safety: call once, from the main thread.
#ifndef NUVRA_APP_RUN_GUI_H_
#define NUVRA_APP_RUN_GUI_H_

#include "base/status.h"
#include "config/config.h"
#include "discover/applications_hunt.h"

namespace nuvra {

// The single-instance identifier: the application's own bundle identifier.
inline constexpr const char* kInstanceID = kOwnBundleID;

// Runs the window. Returns ok at once when another instance holds the lock, and the
// shell's error when it cannot start (no display); nothing of the service has started
// then. When the window is closed the process ends with status 0 without returning:
// background tasks (a scan, a clean job, the update check) may still be running, and
// static destructors must not run under them.
Status runGUI(const Config& cfg);

}  // namespace nuvra

#endif  // NUVRA_APP_RUN_GUI_H_
