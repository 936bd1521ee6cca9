/*
 * Starts a shell script with its standard input and output on pipes, then blocks until its first
 * line arrives or the wait ends. The constructor leaves pid_ and in_ for the destructor, which
 * closes the pipe, kills the child and reaps it.
 */
#include "tests/testing/holder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "tests/testing/fixtures.h"

extern char** environ;

namespace nuvra::testing {

HolderProcess::HolderProcess(const std::string& dir, const std::string& name, const std::string& file, bool unlink) {
  // `read` is the shell's own, so nothing but the script itself holds the descriptors.
  std::string script = WriteProgram(dir, name,
                                    "exec 3<\"$1\" 4<\"$1\" || exit 1\n"
                                    "if [ \"$2\" = unlink ]; then rm -f \"$1\" || exit 1; fi\n"
                                    "echo ready\n"
                                    "read line\n");
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The dup2 copies lose close-on-exec, so the script keeps 0 and 1 while the O_CLOEXEC originals
  // vanish at exec.
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  std::vector<std::string> args = {script, file, unlink ? "unlink" : "keep"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, script.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // While the parent held this write end, a script that exited early would never give end of file,
  // and poll would run to its timeout.
  close(out[1]);
  in_ = in[1];
  if (pid_ > 0) {
    std::string said;
    struct pollfd p = {out[0], POLLIN, 0};
    while (said.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<size_t>(n));
    }
    // A script that fails to open the file exits before its echo, so said stays empty and pid()
    // gives -1, yet pid_ is still reaped.
    ready_ = said == "ready\n";
  }
  close(out[0]);
}

HolderProcess::~HolderProcess() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace nuvra::testing
