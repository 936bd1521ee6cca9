/*
 * Creates folders and reads or writes whole files through POSIX calls, reporting each failure as a
 * Status that names the step and the path. replaceFile() builds on writeWhole(): it fills and
 * syncs a ".tmp" twin, then renames it over the target, so a reader sees the old text or the new
 * one, not a mixture. Two writers of the same path would share that twin, so callers must not run
 * them at once.
 */
#include "server/small_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nuvra {

Status makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return Status::Error("empty folder path");
  // Walk the prefixes; existing folders are fine, the first real failure is reported.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return PosixError("mkdir " + prefix, errno);
  }
  // EEXIST is also what mkdir gives for a plain file, so the final path still has to be checked.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PosixError("stat " + path, errno);
  if (!S_ISDIR(st.st_mode)) return PosixError("mkdir " + path, ENOTDIR);
  return Status();
}

Result<std::string> readSmallFile(const std::string& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PosixError("open " + path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // errno is kept first because close() may change it.
    int e = errno;
    close(fd);
    return PosixError("read " + path, e);
  }
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > limit) {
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
    // This catches a file that grew after fstat(). Exactly limit bytes are still accepted.
    if (out.size() + static_cast<size_t>(n) > limit) {
      close(fd);
      return Status::Error(path + ": too large");
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

Status writeWhole(const std::string& path, const std::string& text, mode_t mode, bool sync) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return PosixError("open " + path, errno);
  // An existing file keeps its old mode through O_CREAT; set the intended one.
  if (fchmod(fd, mode) != 0) {
    int e = errno;
    close(fd);
    return PosixError("chmod " + path, e);
  }
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno; reporting EIO avoids looping forever.
      int e = n < 0 ? errno : EIO;
      close(fd);
      return PosixError("write " + path, e);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (sync && fsync(fd) != 0) {
    int e = errno;
    close(fd);
    return PosixError("sync " + path, e);
  }
  if (close(fd) != 0) return PosixError("close " + path, errno);
  return Status();
}

Status replaceFile(const std::string& path, const std::string& text, mode_t mode) {
  const std::string tmp = path + ".tmp";
  // The data is synced before the rename, so that after a crash the new name does not point at
  // unwritten contents.
  if (Status s = writeWhole(tmp, text, mode, true); !s) return s;
  if (rename(tmp.c_str(), path.c_str()) != 0) return PosixError("rename " + tmp, errno);
  // Make the rename itself durable.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so a failure here is not reported.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Status();
}

}  // namespace nuvra
