// Whether a program of the current user runs, judged by its executable.
//
// On Linux every process under the process folder (/proc) owned by this user is looked at:
// the last element of its executable (the "exe" link, without a " (deleted)" mark) and of
// its first argument are compared with the name, byte for byte and at full length (the
// kernel's own process name is cut to 15 bytes, so it is not used). Elsewhere the system's
// pgrep finds the name among this user's processes.
//
// Thread-safety: keeps no state; safe from any thread.
#ifndef NUVRA_PLATFORM_PROCESS_TABLE_H_
#define NUVRA_PLATFORM_PROCESS_TABLE_H_

#include <string>

#include "base/status.h"

namespace nuvra {

// True when such a process runs, false when none does, an error when the process table
// cannot be read (callers treat that as running). procRoot is the process folder (tests
// pass another).
Result<bool> ExecutableRunning(const std::string& name, const std::string& procRoot = "/proc");

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_PROCESS_TABLE_H_
