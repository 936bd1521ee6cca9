// The desktop window shell: one top-level window hosting the system web view.
//
// The web view loads the page at the root of an in-process origin. Every request the page
// makes (the page itself, its scripts, styles and fonts, and every fetch) is handed to
// the asset router (platform/window_router.h), which answers GET requests for embedded
// files itself and passes everything else, with its method, path, headers and body, to
// the fallback handler. No network listener is opened: nothing outside this process can
// reach the handler.
//
// The page gets a secure context, persistent local storage (under dataDir), history
// fragment replacement and clipboard writing. Navigation never leaves the in-process
// origin, and the page cannot open other windows.
//
// Implementations: window_linux.cc (GTK 3 + WebKitGTK). A macOS shell implements the same
// RunWindow over WKWebView. Either is built into the window module, not the program: callers
// reach these functions through LoadWindowShell (shell/window_module.h).
//
// Thread-safety: RunWindow runs the UI loop on the calling thread, which must be the
// process's main thread, and may be called once per process. The fallback handler is
// called from worker threads, several at once, never from the UI thread, because a
// handler may block for as long as its work takes.
#ifndef NUVRA_SHELL_WINDOW_H_
#define NUVRA_SHELL_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace nuvra {

// A request of the page, apart from any transport.
struct WindowRequest {
  std::string method;                                        // "GET", "POST", ...
  std::string path;                                          // percent-decoded, no query
  std::vector<std::pair<std::string, std::string>> headers;  // as sent by the page
  std::string body;                                          // at most WindowOptions::maxBody bytes
  std::string query;                                         // after "?", not decoded
};

struct WindowReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using WindowHandler = std::function<void(const WindowRequest&, WindowReply&)>;

// Finds an embedded file by its path relative to the file tree's root ("index.html",
// "assets/app.js"). Must be callable from any thread; the bytes must live for the process.
using AssetLookup = std::function<std::optional<std::string_view>(std::string_view rel)>;

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowOptions {
  std::string title;
  int width = 0, height = 0;        // initial size
  int minWidth = 0, minHeight = 0;  // the window cannot be made smaller
  Rgba background;                  // shown behind the page and before it paints
  bool darkAppearance = false;      // prefer the dark system theme
  // Desktop identity: the icon name and window class that the installed desktop entry uses.
  std::string appId;

  AssetLookup assets;      // the embedded file tree
  WindowHandler fallback;  // everything that is not an embedded file
  // Bodies longer than this are cut here before the handler sees them.
  std::size_t maxBody = std::size_t{1} << 20;

  // Where the web view keeps its local storage, and its caches ("" : dataDir + "/Cache").
  // Created when missing, mode 0700: they hold what the page stored.
  std::string dataDir;
  std::string cacheDir;

  // Test builds only: when set, once the page has loaded the shell runs a fixed check
  // inside it (GET /api/status, a PUT that the service refuses without changing anything,
  // a local-storage counter, the history fragment, the clipboard), writes what it saw to
  // probeDir/"probe.json" and a screenshot of the page to probeDir/"window.png". Nothing
  // the check does can be chosen by the page or by anything outside the process.
  std::string probeDir;
};

// Connects to the display under the desktop identity appId (see WindowOptions). Call once,
// before RunWindow, so that a missing display is reported before anything else starts.
// Error, e.g. "cannot open display :0", when the shell cannot start; the process is not
// ended.
Status StartWindowSystem(const std::string& appId);

// REQUIRES: StartWindowSystem() succeeded.
// Opens the window and runs until it is closed (or the process is asked to end with
// SIGTERM, SIGINT or SIGHUP, which close it).
Status RunWindow(const WindowOptions& options);

}  // namespace nuvra

#endif  // NUVRA_SHELL_WINDOW_H_
