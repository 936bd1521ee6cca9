/*
 * Forks a child that detaches its mounts, sends an errno (0 for success) through a pipe, then runs
 * the body and exits with its result. The parent reads the pipe before waiting for the exit, and
 * fills NsRun from both.
 */
#include "tests/testing/mount_ns.h"

#include "tests/testing/fixtures.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace nuvra::testing {

namespace {

// The parent judges by the pipe, not this status, so a body returning 125 still counts as started.
constexpr int kNoNamespace = 125;

// ThreadSanitizer cannot start threads in a child forked from a threaded process, and the
// bodies run here start the walk's threads: such a run is reported as not started.
#if defined(__SANITIZE_THREAD__)
constexpr bool kForkedThreadsWork = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kForkedThreadsWork = false;
#else
constexpr bool kForkedThreadsWork = true;
#endif
#else
constexpr bool kForkedThreadsWork = true;
#endif

}  // namespace

NsRun InMountNamespace(const std::function<int()>& body) {
  NsRun run;
  if (!kForkedThreadsWork) {
    run.why = "ThreadSanitizer cannot run threads in a forked child";
    return run;
  }
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    run.why = std::strerror(errno);
    return run;
  }
  pid_t pid = fork();
  if (pid < 0) {
    run.why = std::strerror(errno);
    return run;
  }
  if (pid == 0) {
    close(pipefd[0]);
    int err = 0;
    // A new namespace keeps shared propagation, so without the recursive MS_PRIVATE the body's
    // mounts could spread back out.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) err = errno;
    (void)!write(pipefd[1], &err, sizeof err);
    close(pipefd[1]);
    if (err != 0) _exit(kNoNamespace);
    // The mask keeps seven bits, so results must lie in 0 to 127: 3 stays 3, but 128 becomes 0.
    _exit(body() & 0x7f);
  }
  close(pipefd[1]);
  int err = 0;
  bool told = read(pipefd[0], &err, sizeof err) == sizeof err;
  close(pipefd[0]);
  int status = 0;
  // A child killed here did not exit by itself, so WIFEXITED is false and code becomes -1.
  if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::minutes(2))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (!told || err != 0) {
    run.why = told ? std::string("private mount namespace: ") + std::strerror(err) : "child died";
    return run;
  }
  run.started = true;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace nuvra::testing
