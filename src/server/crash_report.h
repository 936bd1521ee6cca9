// Crash reports: the plain-text account of a background task that failed unexpectedly,
// written to the platform's crash folder (platform/places.h: $XDG_STATE_HOME/nuvra/crash
// on Linux, ~/Library/Logs/NUVRA on macOS) as "panic-YYYYMMDD-HHMMSS.log" (local time).
//
// An unexpected failure is a C++ exception that escaped a task's work. The stack trace in
// the report is the one of the place where the exception was thrown: every throw in the
// process records the thrower's return addresses (a hook on the runtime's throw entry,
// crash_report_linux.cc), keyed by the thrown object, so the task's catch block can find
// it even after the stack has unwound, and even when the exception was carried from a
// worker thread with std::rethrow_exception.
//
// Report layout:
//   "NUVRA <version> — panic in <phase> phase at <RFC 3339 time>\n\n<message>\n\n<stack>"
//
// Thread-safety: every function may be called from any thread, without the state lock.
#ifndef NUVRA_SERVER_CRASH_REPORT_H_
#define NUVRA_SERVER_CRASH_REPORT_H_

#include <chrono>
#include <exception>
#include <string>

namespace nuvra {

// What is known of one failure.
struct Failure {
  std::string message;  // what() of a std::exception, else a description of the value
  std::string stack;    // the stack at the throw, one frame per line
};

// Describes e (REQUIRES: e is not null) with the stack recorded when it was thrown; when no
// record is found (a throw the hook did not see), the stack of the calling thread.
Failure describeFailure(const std::exception_ptr& e);

// The stack of the calling thread as text, innermost frame first, skipping `skip` frames
// of its own callers.
std::string currentStack(int skip = 0);

// The report's text for phase and f, dated at `at` (local zone).
std::string crashReportText(const std::string& phase, const Failure& f, std::chrono::system_clock::time_point at);

// The folder the reports go to for home (AppDirs::crash); "" when home is "".
std::string crashReportDir(const std::string& home);

// Writes the report of phase and the failure into crashReportDir(Home()) (created with
// parents, mode AppDirMode(); the file mode 0644, replacing one of the same name). Returns its full
// path, or "" when it could not be written.
std::string writeCrashReport(const std::string& phase, const Failure& f);
std::string writeCrashReport(const std::string& phase, const std::exception_ptr& e);

// Makes every background task started with RunTask (base/run_task.h) write a crash report,
// named after the task, when an exception escapes it. The service calls it once when it is
// built; later calls do nothing.
void InstallCrashReports();

// ---- platform side (crash_report_posix.cc, crash_report_<os>.cc) ----

// The stack recorded when the exception object `thrown` was thrown, as text, innermost
// frame first; false when no record exists.
bool throwTraceOf(const void* thrown, std::string* stack);
// One line per return address: "#i module(symbol+0xoff) [0xaddr]", symbols demangled.
std::string symbolize(void* const* frames, int n);

}  // namespace nuvra

#endif  // NUVRA_SERVER_CRASH_REPORT_H_
