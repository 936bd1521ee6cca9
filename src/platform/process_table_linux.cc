/*
 * Opens each numeric entry of the process folder as a directory, so that owner, executable link
 * and arguments are all read through one descriptor. The walk ends at the first match. Both
 * helpers turn a failed read into an empty string, so a process that ends midway simply fails to
 * match a non-empty name.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/path.h"
#include "platform/process_table.h"

namespace nuvra {

namespace {

bool Numeric(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

// The executable of the process folder dir, or "" when it cannot be read.
std::string Executable(int dir) {
  char buf[4096];
  ssize_t n = readlinkat(dir, "exe", buf, sizeof buf);
  // readlinkat cuts a long target silently, so a result that fills the buffer may be incomplete
  // and is dropped.
  if (n <= 0 || static_cast<size_t>(n) == sizeof buf) return "";
  std::string exe(buf, static_cast<size_t>(n));
  static const std::string kDeleted = " (deleted)";
  // "/opt/app (deleted)" has 18 characters and loses the last 10, leaving "/opt/app".
  if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    exe.resize(exe.size() - kDeleted.size());
  }
  return std::string(LastElement(exe));
}

// The first argument of the process folder dir, or "".
std::string FirstArgument(int dir) {
  int fd = openat(dir, "cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return "";
  std::string all(buf, static_cast<size_t>(n));
  // NUL separates the arguments; without one, find yields npos and substr keeps the whole text.
  return std::string(LastElement(all.substr(0, all.find('\0'))));
}

}  // namespace

Result<bool> ExecutableRunning(const std::string& name, const std::string& procRoot) {
  DIR* d = opendir(procRoot.c_str());
  if (!d) return PosixError("open " + procRoot, errno);
  const uid_t me = geteuid();
  const pid_t self = getpid();
  int seen = 0;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (!Numeric(e->d_name)) continue;
    if (std::to_string(self) == e->d_name) continue;
    int dir = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;  // ended meanwhile
    struct stat st;
    if (fstat(dir, &st) == 0) {
      // Counted before the owner test, so a table listing only other users' processes gives false,
      // not an error.
      ++seen;
      if (st.st_uid == me && (Executable(dir) == name || FirstArgument(dir) == name)) found = true;
    }
    close(dir);
    if (found) break;
  }
  closedir(d);
  // Not even this process's own entry: that is no process table.
  if (!found && seen == 0) return Status::Error(procRoot + ": no processes listed");
  return found;
}

}  // namespace nuvra
