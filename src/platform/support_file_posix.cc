/*
 * Reads a small file whole under a size cap, and replaces one through a temporary sibling and a
 * rename. Checks and reads go through the open descriptor, so they concern the same file even if
 * the path changes meanwhile. Once ReplaceFile has its temporary file open, each failure up to and
 * including the rename leaves through Abandon.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/support_file.h"

namespace nuvra {

namespace {

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result is never empty.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes fd, removes tmp and returns error.
Status Abandon(int fd, const std::string& tmp, Status error) {
  if (fd >= 0) close(fd);
  unlink(tmp.c_str());
  return error;
}

}  // namespace

Result<std::string> ReadSupportFile(const std::string& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PosixError("open " + path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, so it is saved first.
    int e = errno;
    close(fd);
    return PosixError("read " + path, e);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Status::Error(path + ": not a regular file");
  }
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    close(fd);
    return Status::Error(path + ": too large");
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return PosixError("read " + path, e);
    }
    if (n == 0) break;
    // The file may have grown since fstat, so the limit is checked again before each append;
    // exactly limit bytes still pass.
    if (out.size() + static_cast<size_t>(n) > limit) {
      close(fd);
      return Status::Error(path + ": too large");
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

Status ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
  const std::string tmp = path + ".tmp";
  // A leftover of a killed save (or anything planted under the name) goes first; unlink
  // removes a link itself, never its target.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return PosixError("open " + tmp, errno);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // The error is built before Abandon runs, as its close and unlink may change errno. A write
    // that returns 0 sets no errno, hence EIO.
    if (n <= 0) return Abandon(fd, tmp, PosixError("write " + tmp, n < 0 ? errno : EIO));
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return Abandon(fd, tmp, PosixError("sync " + tmp, errno));
  if (fchmod(fd, mode) != 0) return Abandon(fd, tmp, PosixError("chmod " + tmp, errno));
  int closed = close(fd);
  // -1 keeps Abandon from closing the number a second time, when another thread may already have
  // been given it.
  if (closed != 0) return Abandon(-1, tmp, PosixError("close " + tmp, errno));
  if (rename(tmp.c_str(), path.c_str()) != 0) return Abandon(-1, tmp, PosixError("rename " + tmp, errno));
  // Make the rename itself durable.
  int dfd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Status();
}

}  // namespace nuvra
