// Running outside programs: with a time limit and captured output (runOut, RunCommand), or
// started and left alone (launch).
//
// Programs are always started from an argument vector, never through a shell. A program
// name without "/" is looked up in the search path ($PATH) the process inherited. The
// child gets /dev/null as its standard input, its own process group, and default signal
// dispositions. File descriptors of this process are not inherited (they are opened
// close-on-exec throughout the program).
//
// Time limits: when the limit passes, the child's whole process group is killed with
// SIGKILL and the child is reaped before the call returns. A grandchild that keeps the
// output pipe open after the child itself has ended never holds the call: whatever it has
// written by then is kept, the rest is dropped.
//
// Thread-safety: every function may be called from any thread at the same time; they keep
// no shared state. They never call fork(), so no code runs between fork and exec.
#ifndef NUVRA_PLATFORM_PROCESS_H_
#define NUVRA_PLATFORM_PROCESS_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace nuvra {

// One run of a program, fully described.
struct Command {
  std::string program;            // absolute path, or a name looked up in $PATH
  std::vector<std::string> args;  // without the program itself
  // When set, the child's environment is this process's environment followed by these
  // NAME=value entries; otherwise the environment is inherited unchanged.
  std::optional<std::vector<std::string>> extra_env;
  std::chrono::milliseconds limit{10000};
  // Capture standard error together with standard output (in one stream, in the order the
  // child wrote them). Otherwise standard error goes to /dev/null.
  bool combined = false;
  // At most this many bytes of output are kept: the first ones, or with keep_tail the last
  // ones. The rest is read and dropped, so the child never blocks on a full pipe.
  std::size_t max_output = std::size_t{8} << 20;
  bool keep_tail = false;
  // When not empty, the child starts in this folder instead of this process's working
  // folder (relative search-path entries are then looked up from there too).
  std::string cwd;
};

// What came of a run.
struct CommandResult {
  std::string output;      // captured output, bounded by Command::max_output
  Status status;           // ok exactly when the child started and exited with status 0
  bool started = false;    // the program could be started
  bool timed_out = false;  // stopped at the time limit
  int exit_code = -1;      // the exit status when the child exited normally, else -1
};

// Runs cmd to its end or its time limit. Failure messages: "exec <program>: <reason>",
// "exit status N", "killed by signal N", "timed out after N ms".
CommandResult RunCommand(const Command& cmd);

// Runs program with args under limit and returns its standard output (standard error is
// discarded), or the failure when it could not start, ended with a non-zero status or was
// stopped at the limit. extra_env as in Command. Output is bounded to 8 MiB. The child runs
// in "/", so nothing in this process's working folder (which may be a project the user
// started NUVRA from) can choose its configuration.
Result<std::string> runOut(std::chrono::milliseconds limit, const std::optional<std::vector<std::string>>& extra_env,
                           const std::string& program, const std::vector<std::string>& args);

// Starts name with args and returns at once. A failure to start is ignored. A started
// child is waited for by a short background thread, so no finished child is left behind.
// Output goes to /dev/null; the exit status is not looked at.
void launch(const std::string& name, const std::vector<std::string>& args);

}  // namespace nuvra

#endif  // NUVRA_PLATFORM_PROCESS_H_
