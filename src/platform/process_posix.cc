#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace nuvra {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long output is still read after the child itself has ended, for a grandchild that
// inherited the pipe and is still writing. After that the pipe is closed regardless.
constexpr milliseconds kGraceAfterExit{250};

// A pipe whose both ends are close-on-exec from the start, so no other thread's child
// inherits them. The read end is non-blocking.
bool makePipe(int fds[2]) {
#if defined(__linux__)
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
#else
  if (pipe(fds) != 0) return false;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
  // With standard descriptors closed, the pipe could land on 0-2 and be overwritten by the
  // child's own redirections; move such an end above them.
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    close(fds[i]);
    fds[i] = moved;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  return true;
}

// Everything posix_spawn needs, owned for the duration of one start.
class Spawner {
 public:
  Spawner() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    // The server may ignore SIGPIPE and friends; the child must not inherit that.
    sigset_t def;
    sigemptyset(&def);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGCHLD, SIGUSR1, SIGUSR2}) {
      sigaddset(&def, sig);
    }
    posix_spawnattr_setsigdefault(&attr_, &def);
    flags_ = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(__APPLE__)
    flags_ |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  }
  ~Spawner() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  void openNull(int fd, int mode) { posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", mode, 0); }
  void dup(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  // Returns false when the platform cannot start a child in another folder.
  bool chdir(const std::string& dir) { return posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()) == 0; }
  void ownGroup() {
    posix_spawnattr_setpgroup(&attr_, 0);
    flags_ |= POSIX_SPAWN_SETPGROUP;
  }

  // Starts the program; the error number of a failed start, or 0.
  int start(const std::string& program, const std::vector<std::string>& args,
            const std::optional<std::vector<std::string>>& extra_env, pid_t* pid) {
    posix_spawnattr_setflags(&attr_, static_cast<short>(flags_));
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    char** env = environ;
    if (extra_env) {
      for (char** e = environ; e && *e; ++e) envp.push_back(*e);
      for (const auto& e : *extra_env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      env = envp.data();
    }
    if (program.empty()) return ENOENT;
    bool has_slash = program.find('/') != std::string::npos;
    return has_slash ? posix_spawn(pid, program.c_str(), &actions_, &attr_, argv.data(), env)
                     : posix_spawnp(pid, program.c_str(), &actions_, &attr_, argv.data(), env);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  int flags_ = 0;
};

// waitpid without the EINTR noise. Returns pid when reaped, 0 when still running (only
// with WNOHANG), -1 on error.
pid_t waitFor(pid_t pid, int* status, int options) {
  for (;;) {
    pid_t r = waitpid(pid, status, options);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Appends a chunk while keeping the output within its bound.
void keep(std::string& out, const char* data, std::size_t n, const Command& cmd) {
  if (cmd.keep_tail) {
    out.append(data, n);
    // Trim in large steps so the copying stays linear overall.
    if (out.size() > 2 * cmd.max_output) out.erase(0, out.size() - cmd.max_output);
    return;
  }
  if (out.size() < cmd.max_output) out.append(data, std::min(n, cmd.max_output - out.size()));
}

// Reads whatever the pipe holds now. Returns true at end of file or on a read error.
bool drain(int fd, std::string& out, const Command& cmd) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      keep(out, buf, static_cast<std::size_t>(n), cmd);
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

int msUntil(Clock::time_point t) {
  auto d = std::chrono::duration_cast<milliseconds>(t - Clock::now()).count();
  return d <= 0 ? 0 : static_cast<int>(std::min<long long>(d, 1000000));
}

}  // namespace

CommandResult RunCommand(const Command& cmd) {
  CommandResult res;
  int fds[2];
  if (!makePipe(fds)) {
    res.status = PosixError("pipe", errno);
    return res;
  }
  pid_t pid = -1;
  int err;
  {
    Spawner sp;
    sp.openNull(0, O_RDONLY);
    sp.dup(fds[1], 1);
    if (cmd.combined) {
      sp.dup(fds[1], 2);
    } else {
      sp.openNull(2, O_WRONLY);
    }
    sp.ownGroup();
    err = cmd.cwd.empty() || sp.chdir(cmd.cwd) ? sp.start(cmd.program, cmd.args, cmd.extra_env, &pid) : ENOSYS;
  }
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    res.status = Status::Error("exec " + cmd.program + ": " + ErrnoText(err), err);
    return res;
  }
  res.started = true;

  const auto deadline = Clock::now() + cmd.limit;
  bool eof = false, exited = false, lost = false;
  Clock::time_point exited_at;
  int wstatus = 0;
  int backoff_ms = 1;
  for (;;) {
    int left = msUntil(deadline);
    if (!eof) {
      int wait_ms = std::min(left, 50);
      if (exited) wait_ms = std::min(wait_ms, msUntil(exited_at + kGraceAfterExit));
      pollfd p{fds[0], POLLIN, 0};
      int r = poll(&p, 1, wait_ms);
      if (r > 0) eof = drain(fds[0], res.output, cmd);
    }
    if (!exited) {
      pid_t r = waitFor(pid, &wstatus, WNOHANG);
      if (r == pid || r < 0) {
        lost = r < 0;
        exited = true;
        exited_at = Clock::now();
        if (!eof) eof = drain(fds[0], res.output, cmd);
      }
    }
    if (eof && exited) break;
    // The child has gone but something it started still holds the pipe.
    if (exited && Clock::now() >= exited_at + kGraceAfterExit) break;
    if (Clock::now() >= deadline) {
      if (!exited) {
        res.timed_out = true;
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitFor(pid, &wstatus, 0);
        exited = true;
      }
      break;
    }
    if (eof && !exited) {
      // Output closed, child still running: wait for it without spinning.
      poll(nullptr, 0, std::min(backoff_ms, std::max(left, 1)));
      backoff_ms = std::min(backoff_ms * 2, 20);
    }
  }
  if (!eof) drain(fds[0], res.output, cmd);
  close(fds[0]);
  if (cmd.keep_tail && res.output.size() > cmd.max_output) {
    res.output.erase(0, res.output.size() - cmd.max_output);
  }

  if (lost) {
    res.status = Status::Error("wait failed");
  } else if (res.timed_out) {
    res.status = Status::Error("timed out after " + std::to_string(cmd.limit.count()) + " ms");
  } else if (WIFEXITED(wstatus)) {
    res.exit_code = WEXITSTATUS(wstatus);
    if (res.exit_code != 0) res.status = Status::Error("exit status " + std::to_string(res.exit_code));
  } else if (WIFSIGNALED(wstatus)) {
    res.status = Status::Error("killed by signal " + std::to_string(WTERMSIG(wstatus)));
  } else {
    res.status = Status::Error("wait failed");
  }
  return res;
}

Result<std::string> runOut(milliseconds limit, const std::optional<std::vector<std::string>>& extra_env,
                           const std::string& program, const std::vector<std::string>& args) {
  Command cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.extra_env = extra_env;
  cmd.limit = limit;
  cmd.cwd = "/";
  CommandResult r = RunCommand(cmd);
  if (!r.status.ok()) return r.status;
  return std::move(r.output);
}

void launch(const std::string& name, const std::vector<std::string>& args) {
  pid_t pid = -1;
  {
    Spawner sp;
    sp.openNull(0, O_RDONLY);
    sp.openNull(1, O_WRONLY);
    sp.openNull(2, O_WRONLY);
    if (sp.start(name, args, std::nullopt, &pid) != 0) return;
  }
  try {
    std::thread([pid] {
      int st;
      waitFor(pid, &st, 0);
    }).detach();
  } catch (...) {
    // No thread to spare: the child is left to be reaped when this process ends.
  }
}

}  // namespace nuvra
