/*
 * Runs each task on a detached thread behind a catch-all and passes an escaped exception to the
 * installed sink, or to stderr without one. The sink is shared by all threads under sinkMu.
 */
#include "base/run_task.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "base/mutex.h"

namespace nuvra {
namespace {

Mutex sinkMu;
std::shared_ptr<const CrashSink> sink GUARDED_BY(sinkMu);

void reportEscaped(const std::string& name, const std::exception_ptr& failure) {
  // The copy keeps the sink alive if it is replaced meanwhile, and lets it run without the lock.
  std::shared_ptr<const CrashSink> s;
  {
    MutexLock lock(&sinkMu);
    s = sink;
  }
  // The pointer is null before the first install; the function is empty after
  // SetCrashSink(nullptr).
  if (s && *s) {
    (*s)(name, failure);
    return;
  }
  std::string what = "an exception that is not a std::exception";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "task %s failed: %s\n", name.c_str(), what.c_str());
}

}  // namespace

void SetCrashSink(CrashSink s) {
  auto next = std::make_shared<const CrashSink>(std::move(s));
  MutexLock lock(&sinkMu);
  sink = std::move(next);
}

bool RunTask(std::string name, std::function<void()> fn) {
  try {
    // The thread owns name and fn, so it needs nothing from the caller's frame.
    std::thread([name = std::move(name), fn = std::move(fn)]() mutable {
      try {
        fn();
      } catch (...) {
        try {
          reportEscaped(name, std::current_exception());
        } catch (...) {
          // Reporting failed too (no memory left, most likely): the process must go on.
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace nuvra
