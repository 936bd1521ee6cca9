// RunTask: the one way a background task starts. The task runs on a thread of its own and
// nothing waits for it; an exception escaping it is caught there and handed to the crash
// sink, so that no task can end the process.
//
// The sink is installed once when the process starts serving (the service installs one
// that writes a crash report, server/crash_report.h; base cannot reach that writer itself).
// Before one is installed, an escaped exception is described on stderr. A task that must
// record its own failure (a scan phase marks the scan as failed) catches it itself; the sink
// is the last resort.
//
// Thread-safety: every function may be called from any thread.
#ifndef NUVRA_BASE_RUN_TASK_H_
#define NUVRA_BASE_RUN_TASK_H_

#include <exception>
#include <functional>
#include <string>

namespace nuvra {

// Receives the task's name and the exception that escaped it (never null).
using CrashSink = std::function<void(const std::string& task, const std::exception_ptr& failure)>;

// Installs the sink; a later call replaces it (tasks already past their failure keep the
// one they found).
void SetCrashSink(CrashSink sink);

// Starts fn on a new detached thread named `name` in crash reports. False when no thread
// could be started; fn has then not run and is destroyed.
[[nodiscard]] bool RunTask(std::string name, std::function<void()> fn);

}  // namespace nuvra

#endif  // NUVRA_BASE_RUN_TASK_H_
