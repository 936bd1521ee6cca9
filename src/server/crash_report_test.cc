#include "server/crash_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::TempHome;

[[gnu::noinline]] void throwDeepInside() { throw std::runtime_error("disk on fire"); }

// The return address of the innermost frame of a stack text ("... [0x...]").
uintptr_t firstFrame(const std::string& stack) {
  size_t open = stack.find("[0x");
  if (open == std::string::npos) return 0;
  return std::strtoull(stack.c_str() + open + 1, nullptr, 16);
}

TEST(CrashReport, StackIsTheThrowersEvenAfterCrossingThreads) {
  std::exception_ptr e;
  std::thread([&] {
    try {
      throwDeepInside();
    } catch (...) {
      e = std::current_exception();
    }
  }).join();
  ASSERT_TRUE(e);
  Failure f;
  try {
    std::rethrow_exception(e);  // as a task hands on a worker's fault
  } catch (...) {
    f = describeFailure(std::current_exception());
  }
  EXPECT_EQ(f.message, "disk on fire");
  uintptr_t pc = firstFrame(f.stack);
  uintptr_t fn = reinterpret_cast<uintptr_t>(&throwDeepInside);
  EXPECT_GT(pc, fn) << f.stack;
  EXPECT_LT(pc, fn + 512) << f.stack;

  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(describeFailure(std::current_exception()).message, "unexpected failure");
  }
}

TEST(CrashReport, LayoutAndFile) {
  {
    ScopedEnv tz("TZ", "XST-1");
    tzset();
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1797308200));
    EXPECT_EQ(crashReportText("tree", Failure{"boom", "#0 a\n#1 b\n"}, at),
              "NUVRA v0.1.5 \u2014 panic in tree phase at 2026-12-15T05:16:40+01:00\n\nboom\n\n#0 a\n#1 b\n");
  }
  tzset();

  TempHome home;
  std::string path = writeCrashReport("cleanup", Failure{"boom", "#0 a\n"});
  const std::string dir = crashReportDir(home.path()) + "/";
  ASSERT_EQ(path.rfind(dir, 0), 0u) << path;
  std::string name = path.substr(dir.size());
  EXPECT_EQ(name.size(), std::string("panic-20261215-041640.log").size()) << name;
  EXPECT_EQ(name.rfind("panic-", 0), 0u);
  EXPECT_EQ(name.substr(name.size() - 4), ".log");
  EXPECT_EQ(testing::ReadFile(path).rfind("NUVRA v0.1.5 \u2014 panic in cleanup phase at ", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A log folder that cannot be made: no report.
  TempDir other;
  const std::string crash = crashReportDir(other.path());
  testing::WriteFile(crash.substr(0, crash.rfind('/')), "a file in the way");
  ScopedEnv env2("HOME", other.path());
  EXPECT_EQ(writeCrashReport("tree", Failure{"boom", ""}), "");
}

}  // namespace
}  // namespace nuvra
