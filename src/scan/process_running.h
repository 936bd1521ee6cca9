// ProcessRunning: whether a process with exactly the given name runs, as `pgrep -x` finds
// it. Guards of cleanup rows use it at discovery and again before cleaning.
//
// Any doubt counts as running: only pgrep's own "no such process" answer (exit status 1)
// gives false, so a failed check never lets a busy place be cleaned. An empty name is
// never running.
//
// Thread-safety: keeps no state; safe from any thread. Blocks up to 3 seconds.
#ifndef NUVRA_SCAN_PROCESS_RUNNING_H_
#define NUVRA_SCAN_PROCESS_RUNNING_H_

#include <chrono>
#include <string>

namespace nuvra {

inline constexpr std::chrono::milliseconds kPgrepLimit{3000};

bool ProcessRunning(const std::string& name);

}  // namespace nuvra

#endif  // NUVRA_SCAN_PROCESS_RUNNING_H_
