/*
 * Checks that the lock excludes a second holder, both within one process and across processes, and
 * that it ends with its owner. Real child processes are forked, spawned and killed, with a pipe or
 * waitpid fixing the order of events instead of sleeps.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/testing/fixtures.h"

extern char** environ;

namespace nuvra {
namespace {

using testing::TempDir;

TEST(InstanceLock, OneHolderAtATimeAndReleasedOnDestruction) {
  TempDir dir;
  std::string path = dir / "Support/NUVRA/app.lock";  // folders are created on demand
  {
    auto first = InstanceLock::Acquire(path);
    ASSERT_TRUE(first.ok()) << first.status().message();
    EXPECT_TRUE(first->held());
    // flock belongs to the open file, not the process, so a second open conflicts even here.
    auto second = InstanceLock::Acquire(path);
    ASSERT_TRUE(second.ok()) << second.status().message();
    EXPECT_FALSE(second->held());

    InstanceLock moved = std::move(first.value());  // the lock travels with the object
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(InstanceLock::Acquire(path)->held());
  }
  EXPECT_TRUE(InstanceLock::Acquire(path)->held());
}

TEST(InstanceLock, AnotherProcessHoldsItUntilKilled) {
  TempDir dir;
  std::string path = dir / "app.lock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = InstanceLock::Acquire(path);
    char c = lock.ok() && lock->held() ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  // With the parent's write end closed, the read below returns 0 instead of blocking forever if
  // the child dies early.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(InstanceLock::Acquire(path)->held());

  kill(child, SIGKILL);  // a crash must not leave the lock stuck
  // Once the child is reaped its descriptors are closed, so the next attempt cannot race with its
  // exit.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(InstanceLock::Acquire(path)->held());
}

TEST(InstanceLock, ChildProgramsDoNotInheritIt) {
  TempDir dir;
  std::string path = dir / "app.lock";
  pid_t child = -1;
  {
    auto lock = InstanceLock::Acquire(path);
    ASSERT_TRUE(lock.ok() && lock->held());
    const char* argv[] = {"sleep", "30", nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  }
  // The helper still runs; had it inherited the descriptor, it would still hold the lock.
  EXPECT_TRUE(InstanceLock::Acquire(path)->held());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(InstanceLock, UnusablePathIsAnError) {
  TempDir dir;
  testing::WriteFile(dir / "file", "x");
  // Creating the parent reports that it exists, which is accepted even for a regular file; the
  // open then fails.
  auto lock = InstanceLock::Acquire(dir / "file/app.lock");
  ASSERT_FALSE(lock.ok());
  EXPECT_NE(lock.status().message().find("file"), std::string::npos);
}

}  // namespace
}  // namespace nuvra
