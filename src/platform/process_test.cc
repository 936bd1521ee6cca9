/*
 * Runs small shell scripts through runOut, RunCommand and launch and checks their output, exit
 * status, time limit, output bound and reaping. Scripts that leave a process behind, or are
 * started without waiting, write a pid to a file. readPid polls for that file, and the test then
 * probes the pid to learn whether the process has gone.
 */
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/testing/fixtures.h"

namespace nuvra {
namespace {

using nuvra::testing::ReadFile;
using nuvra::testing::ScopedEnv;
using nuvra::testing::TempDir;
using nuvra::testing::WriteProgram;
using std::chrono::milliseconds;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Whether pid names a live process (a zombie counts as gone: it has ended).
bool alive(pid_t pid) {
  // Signal 0 delivers nothing; it only asks whether the pid exists.
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, comm, state;
  // Where no stat file can be read, the answer of kill stands. A line such as "123 (sleep) Z"
  // splits at blanks into pid, name and state, which holds for names without a space.
  if (!(stat >> pid_text >> comm >> state)) return true;
  return state != "Z";
}

// Waits up to ~10 s for cond; the caller asserts the result.
template <typename F>
bool eventually(F cond) {
  for (int i = 0; i < 1000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  // A last look after the final sleep, so a condition that came true during it still counts.
  return cond();
}

pid_t readPid(const std::string& file) {
  std::string text;
  // The newline shows that echo has written the whole number; an earlier read could find the file
  // empty. If the wait runs out on an empty file, atoi gives 0, which callers rule out with a ">
  // 0" check.
  eventually([&] { return !(text = ReadFile(file)).empty() && text.back() == '\n'; });
  return static_cast<pid_t>(std::atoi(text.c_str()));
}

TEST(RunOut, OutcomesOfOrdinaryRuns) {
  TempDir dir;
  std::string ok = WriteProgram(dir.path(), "ok", "echo out; echo err >&2; echo \"$@\"\n");
  std::string fail = WriteProgram(dir.path(), "fail", "echo partial; exit 3\n");
  std::string killed = WriteProgram(dir.path(), "killed", "kill -9 $$\n");

  // The script's "err" line goes to standard error and must not appear in the result.
  auto r = runOut(milliseconds(5000), std::nullopt, ok, {"a b", "*", "$HOME;"});
  ASSERT_TRUE(r.ok()) << r.status().message();
  // Arguments reach the program untouched: no shell splits or expands them.
  EXPECT_EQ(*r, "out\na b * $HOME;\n");

  r = runOut(milliseconds(5000), std::nullopt, fail, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().message(), "exit status 3");

  // The shell kills itself, so there is no ordinary exit status; only the failure is asserted, not
  // its wording.
  r = runOut(milliseconds(5000), std::nullopt, killed, {});
  EXPECT_FALSE(r.ok());

  CommandResult missing = RunCommand({.program = dir / "absent"});
  EXPECT_FALSE(missing.started);
  EXPECT_THAT(missing.status.message(), HasSubstr("absent"));
  EXPECT_FALSE(runOut(milliseconds(5000), std::nullopt, "nuvra-no-such-program", {}).ok());
  EXPECT_FALSE(runOut(milliseconds(5000), std::nullopt, "", {}).ok());
}

TEST(RunOut, SearchPathAndExtraEnvironment) {
  TempDir dir;
  WriteProgram(dir.path(), "tool", "echo \"$NUVRA_A-$NUVRA_B\"\n");
  // Children start in "/", whatever folder this process works in.
  WriteProgram(dir.path(), "where", "pwd\n");
  // The test folder comes first in PATH, so the bare names "tool" and "where" resolve to the
  // scripts above.
  ScopedEnv path("PATH", dir.path() + ":/usr/bin:/bin");
  ScopedEnv a("NUVRA_A", "inherited");

  auto r = runOut(milliseconds(5000), std::nullopt, "tool", {});
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(*r, "inherited-\n");

  // The given entries are added to the inherited environment: NUVRA_A must still reach the script.
  r = runOut(milliseconds(5000), std::vector<std::string>{"NUVRA_B=added"}, "tool", {});
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(*r, "inherited-added\n");

  r = runOut(milliseconds(5000), std::nullopt, "where", {});
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(*r, "/\n");
}

TEST(RunCommand, CombinedOutputKeepsBothStreamsAndTheExitCode) {
  TempDir dir;
  std::string prog = WriteProgram(dir.path(), "p", "echo one; echo two >&2; exit 7\n");
  // A non-zero exit must not cost the output: both lines are expected in the order written, along
  // with code 7.
  CommandResult r = RunCommand({.program = prog, .combined = true});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.output, "one\ntwo\n");
  EXPECT_EQ(r.status.message(), "exit status 7");
}

TEST(RunCommand, TimeLimitKillsTheWholeProcessGroup) {
  TempDir dir;
  std::string pidfile = dir / "grandchild";
  // The shell's "wait" keeps it running past the 300 ms limit, and killing the shell alone would
  // leave the background sleep alive.
  std::string prog = WriteProgram(dir.path(), "hang", "sleep 60 &\necho $! > '" + pidfile + "'\necho started\nwait\n");
  CommandResult r = RunCommand({.program = prog, .limit = milliseconds(300)});
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.status.ok());
  EXPECT_EQ(r.output, "started\n");
  pid_t grandchild = readPid(pidfile);
  ASSERT_GT(grandchild, 0);
  // Polled because the grandchild may vanish only shortly after the call returns.
  EXPECT_TRUE(eventually([&] { return !alive(grandchild); }));
}

TEST(RunCommand, GrandchildHoldingThePipeDoesNotHoldTheCall) {
  TempDir dir;
  std::string pidfile = dir / "grandchild";
  // The background sleep inherits standard output and keeps it open after the child ends.
  std::string prog = WriteProgram(dir.path(), "detach", "sleep 60 &\necho $! > '" + pidfile + "'\necho done\nexit 0\n");
  // The limit of 30 s is shorter than the 60 s sleep, so a call that waited for the pipe to close
  // would time out and fail the checks below.
  CommandResult r = RunCommand({.program = prog, .limit = milliseconds(30000)});
  EXPECT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.output, "done\n");
  pid_t grandchild = readPid(pidfile);
  // The sleep outlives the call, so the test ends it. The guard matters: kill with pid 0 would
  // signal the test's own process group.
  if (grandchild > 0) kill(grandchild, SIGKILL);
}

TEST(RunCommand, OutputIsBounded) {
  TempDir dir;
  std::string big = WriteProgram(dir.path(), "big",
                                 "i=0; while [ $i -lt 3000 ]; do "
                                 "echo \"line $i ..................................\"; "
                                 "i=$((i+1)); done\n");
  CommandResult head = RunCommand({.program = big, .max_output = 1000});
  // Reaching the bound is no error; the script still runs to its normal end.
  EXPECT_TRUE(head.status.ok());
  ASSERT_EQ(head.output.size(), 1000u);
  // rfind from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(head.output.rfind("line 0 ", 0), 0u);

  CommandResult tail = RunCommand({.program = big, .max_output = 1000, .keep_tail = true});
  ASSERT_EQ(tail.output.size(), 1000u);
  // Counting starts at 0 and stops below 3000, so 2999 is the last line.
  EXPECT_THAT(tail.output, EndsWith("line 2999 ..................................\n"));
}

TEST(Launch, StartsReapsAndIgnoresFailures) {
  TempDir dir;
  std::string pidfile = dir / "pid";
  std::string prog = WriteProgram(dir.path(), "bg", "echo $$ > '" + pidfile + "'\n");
  launch(prog, {});
  pid_t pid = readPid(pidfile);
  ASSERT_GT(pid, 0);
  // Reaped by the background waiter: the pid disappears entirely, not just as a zombie.
  EXPECT_TRUE(eventually([&] { return kill(pid, 0) != 0; }));

  // Nothing is asserted here: the test passes when both calls simply return.
  launch(dir / "absent", {"x"});
  launch("nuvra-no-such-program", {});
}

}  // namespace
}  // namespace nuvra
