#include "platform/process_table.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/testing/fixtures.h"

extern char** environ;

namespace nuvra {
namespace {

using nuvra::testing::TempDir;

// A sleeping child started from program with argv0, ended and reaped by the destructor.
class Sleeper {
 public:
  Sleeper(const std::string& program, const std::string& argv0) {
    std::vector<char*> argv = {const_cast<char*>(argv0.c_str()), const_cast<char*>("60"), nullptr};
    ok_ = posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    // Wait (bounded) until the child runs its own program, not ours, with its own
    // arguments: the kernel switches the executable before it lays out the new arguments.
    std::string proc = "/proc/" + std::to_string(pid_);
    char* real = realpath(program.c_str(), nullptr);
    std::string want = real ? real : program;
    free(real);
    if (!ok_) return;
    testing::WaitUntil([&] {
      char buf[4096];
      ssize_t n = readlink((proc + "/exe").c_str(), buf, sizeof buf);
      if (n <= 0 || std::string(buf, static_cast<size_t>(n)) != want) return false;
      std::ifstream in(proc + "/cmdline", std::ios::binary);
      std::string first;
      std::getline(in, first, '\0');
      return first == argv0;
    });
  }
  ~Sleeper() { Stop(); }
  void Stop() {
    if (!ok_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

bool HasProcFolder() {
  struct stat st;
  return stat("/proc/self/exe", &st) == 0;
}

TEST(ExecutableRunning, MatchesFullExecutableOrFirstArgumentName) {
  if (!HasProcFolder()) GTEST_SKIP() << "no process folder here";
  TempDir dir;
  // Longer than the 15 bytes the kernel keeps as the process name.
  const std::string program = dir / "LongApplicationNameX";
  std::string copy = "cp /bin/sleep '" + program + "'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  {
    Sleeper app(program, program);
    ASSERT_TRUE(app.ok());
    struct Case {
      std::string name;
      bool want;
    };
    for (const Case& c : std::vector<Case>{{"LongApplicationNameX", true},
                                           {"LongApplicationName", false},
                                           {"LongApplication", false},  // the kernel's cut name
                                           {"LongApplicationNameXY", false}}) {
      Result<bool> r = ExecutableRunning(c.name);
      ASSERT_TRUE(r.ok()) << r.status().message();
      EXPECT_EQ(*r, c.want) << c.name;
    }
    app.Stop();
    Result<bool> r = ExecutableRunning("LongApplicationNameX");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(*r);
  }
  Sleeper helper("/bin/sleep", "/opt/Some App/Helper With A Long Name");
  ASSERT_TRUE(helper.ok());
  Result<bool> r = ExecutableRunning("Helper With A Long Name");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(*r);
}

TEST(ExecutableRunning, UnreadableProcessTableIsAnError) {
  TempDir dir;
  EXPECT_FALSE(ExecutableRunning("sleep", dir / "missing").ok());
  EXPECT_FALSE(ExecutableRunning("sleep", dir.path()).ok());  // lists no process at all
}

}  // namespace
}  // namespace nuvra
