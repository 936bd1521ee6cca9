// ProcessRunning: whether a program of the current user with exactly the given executable
// name runs (platform/process_table.h: on Linux the full name of its executable or first
// argument, not the kernel's shortened process name). Guards of cleanup rows use it at
// discovery and again before cleaning.
//
// Any doubt counts as running: a process table that cannot be read, or a name no
// executable can have (with a NUL or "/"), gives true, so a failed check never lets a busy
// place be cleaned. An empty name is never running. Where a test has swapped in its own
// pgrep (ScopedToolPaths), that program answers instead, as `pgrep -x` does.
//
// Thread-safety: keeps no state; safe from any thread. Blocks up to 3 seconds.
#ifndef NUVRA_DISCOVER_PROCESS_RUNNING_H_
#define NUVRA_DISCOVER_PROCESS_RUNNING_H_

#include <chrono>
#include <string>

namespace nuvra {

inline constexpr std::chrono::milliseconds kPgrepLimit{3000};

bool ProcessRunning(const std::string& name);

}  // namespace nuvra

#endif  // NUVRA_DISCOVER_PROCESS_RUNNING_H_
