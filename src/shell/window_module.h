// The window shell as a loadable module: the GTK/WebKit half of the shell is built into a
// module of its own ("nuvra-window.so") that the program opens only in window mode, so
// that the dev server and every other run mode map none of those libraries.
//
// The module exports one C function, kWindowShellSymbol, returning a table of the shell's
// entry points (window.h). Both halves are built from one tree, so C++ types cross the
// boundary as they are; the table carries the build's version, and a module of another
// build is refused.
//
// Where the module is looked for is fixed at build time, relative to the executable's own
// folder (never the environment or the working folder): first beside it (a build tree),
// then at the install location (kWindowModuleInstalled, e.g. "../lib/nuvra").
//
// Thread-safety: LoadWindowShell may be called from any thread; it loads once.
#ifndef NUVRA_SHELL_WINDOW_MODULE_H_
#define NUVRA_SHELL_WINDOW_MODULE_H_

#include <string>
#include <vector>

#include "base/status.h"
#include "shell/window.h"

namespace nuvra {

struct WindowShell {
  const char* version;  // the build's version text; must match the program's
  Status (*startWindowSystem)(const std::string& appId);
  Status (*runWindow)(const WindowOptions& options);
};

inline constexpr char kWindowModuleName[] = "nuvra-window.so";
inline constexpr char kWindowShellSymbol[] = "nuvra_window_shell";
using WindowShellEntry = const WindowShell* (*)();

// The module's paths to try, in order, for an executable in exeDir.
std::vector<std::string> WindowModuleCandidates(const std::string& exeDir);

// Opens the module found first among WindowModuleCandidates of this executable's folder and
// returns its table. Error, e.g. "the window module was found neither at
// /usr/bin/nuvra-window.so nor at /usr/bin/../lib/nuvra/nuvra-window.so", or dlopen's
// reason (a missing library), or a version mismatch.
Result<const WindowShell*> LoadWindowShell();

}  // namespace nuvra

#endif  // NUVRA_SHELL_WINDOW_MODULE_H_
