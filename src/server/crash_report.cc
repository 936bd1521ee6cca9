#include "server/crash_report.h"

#include <cstring>
#include <mutex>
#include <typeinfo>

#include "base/run_task.h"
#include "base/small_files.h"
#include "base/time_text.h"
#include "config/config.h"
#include "platform/places.h"
#include "server/state.h"

namespace nuvra {

namespace {

// The thrown object behind an exception_ptr. Both C++ runtimes in use (libstdc++ and
// libc++) keep exactly that pointer as the exception_ptr's only member.
const void* thrownObject(const std::exception_ptr& e) {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* p = nullptr;
  std::memcpy(&p, &e, sizeof p);
  return p;
}

}  // namespace

Failure describeFailure(const std::exception_ptr& e) {
  Failure f;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    f.message = ex.what();
  } catch (...) {
    f.message = "unexpected failure";
  }
  if (!throwTraceOf(thrownObject(e), &f.stack)) f.stack = currentStack(1);
  return f;
}

std::string crashReportText(const std::string& phase, const Failure& f, std::chrono::system_clock::time_point at) {
  return std::string("NUVRA ") + appVersion + " \u2014 panic in " + phase + " phase at " + formatRFC3339(at, false) +
         "\n\n" + f.message + "\n\n" + f.stack;
}

std::string crashReportDir(const std::string& home) {
  if (home.empty()) return "";
  return AppDirsFromEnv(home).crash;
}

std::string writeCrashReport(const std::string& phase, const Failure& f) {
  const auto now = std::chrono::system_clock::now();
  // Without a home folder the report would land in the working directory; keep none.
  const std::string dir = crashReportDir(config::Home());
  if (dir.empty()) return "";
  if (!makeDirs(dir, AppDirMode())) return "";
  const std::string path = dir + "/panic-" + compactStamp(now) + ".log";
  if (!writeWhole(path, crashReportText(phase, f, now), 0644, false)) return "";
  return path;
}

std::string writeCrashReport(const std::string& phase, const std::exception_ptr& e) {
  return writeCrashReport(phase, describeFailure(e));
}

void InstallCrashReports() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetCrashSink([](const std::string& task, const std::exception_ptr& e) { (void)writeCrashReport(task, e); });
  });
}

}  // namespace nuvra
