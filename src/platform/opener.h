// Handing a URL or a settings pane to the desktop: the system's opener program.
//
// The opener is started with `launch` (platform/process.h): never through a shell, never
// waited for, and a missing opener is silent.
//
// Thread-safety: safe from any thread.
#ifndef NUVRA_PLATFORM_OPENER_H_
#define NUVRA_PLATFORM_OPENER_H_

#include <string>

namespace nuvra {

// The program that opens URLs and files with the user's default application: "open" on
// macOS, "xdg-open" on Linux (looked up in $PATH).
const char* OpenerProgram();

// Starts the opener with target as its one argument.
void OpenURL(const std::string& target);

// Shows the Full Disk Access list of the system settings, where the system has one (macOS);
// elsewhere does nothing.
void OpenFullDiskAccessSettings();

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_OPENER_H_
