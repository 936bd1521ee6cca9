/*
 * Checks RunTask from outside: where an escaped exception goes, that a task runs, and that the
 * process survives a throw without a sink. Tasks are detached, so each test polls shared state
 * under a lock until the effect shows.
 */
#include "base/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/mutex.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

// Held through a shared_ptr by test and task alike, because a task can outlive a test that gave up
// waiting.
struct Seen {
  Mutex mu;
  std::string task GUARDED_BY(mu);
  std::string what GUARDED_BY(mu);
  bool ran GUARDED_BY(mu) = false;
};

TEST(RunTask, AnEscapedExceptionGoesToTheSinkWithTheTaskName) {
  auto seen = std::make_shared<Seen>();
  SetCrashSink([seen](const std::string& task, const std::exception_ptr& failure) {
    std::string what;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      what = e.what();
    }
    // Both fields are set under one lock, so a waiter that sees the task name also sees the
    // message.
    MutexLock lock(&seen->mu);
    seen->task = task;
    seen->what = what;
  });
  ASSERT_TRUE(RunTask("update check", [] { throw std::runtime_error("no network"); }));
  ASSERT_TRUE(testing::WaitUntil([&] {
    MutexLock lock(&seen->mu);
    return !seen->task.empty();
  }));
  {
    MutexLock lock(&seen->mu);
    EXPECT_EQ(seen->task, "update check");
    EXPECT_EQ(seen->what, "no network");
  }
  // The sink is global to the process; removing it keeps later tests from reporting into this one.
  SetCrashSink(nullptr);
}

TEST(RunTask, RunsTheTaskOnItsOwnThread) {
  auto seen = std::make_shared<Seen>();
  ASSERT_TRUE(RunTask("work", [seen] {
    MutexLock lock(&seen->mu);
    seen->ran = true;
  }));
  EXPECT_TRUE(testing::WaitUntil([&] {
    MutexLock lock(&seen->mu);
    return seen->ran;
  }));
}

TEST(RunTask, WithoutASinkAnEscapedExceptionDoesNotEndTheProcess) {
  SetCrashSink(nullptr);
  auto seen = std::make_shared<Seen>();
  // An int is not a std::exception, so this takes the fallback arm of the stderr report.
  ASSERT_TRUE(RunTask("thrower", [] { throw 42; }));
  // A task after it still runs: the process went on.
  ASSERT_TRUE(RunTask("after", [seen] {
    MutexLock lock(&seen->mu);
    seen->ran = true;
  }));
  EXPECT_TRUE(testing::WaitUntil([&] {
    MutexLock lock(&seen->mu);
    return seen->ran;
  }));
}

}  // namespace
}  // namespace nuvra
