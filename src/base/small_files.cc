/*
 * Creates folders and reads and writes small files, turning each OS failure into a Status that
 * names the step and the path. Bounded reads and replace-by-rename are handed on to the platform
 * layer.
 */
#include "base/small_files.h"

#include "platform/support_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nuvra {

Status makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return Status::Error("empty folder path");
  // Walk the prefixes; existing folders are fine, the first real failure is reported.
  for (size_t i = 1; i <= path.size(); ++i) {
    // Acts only where a path element ends: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the
    // empty prefix before a leading slash.
    if (i != path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return PosixError("mkdir " + prefix, errno);
  }
  // EEXIST also comes back for a plain file, so the final path is checked to be a folder; stat
  // accepts a link to one.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return PosixError("stat " + path, errno);
  if (!S_ISDIR(st.st_mode)) return PosixError("mkdir " + path, ENOTDIR);
  return Status();
}

Result<std::string> readSmallFile(const std::string& path, size_t limit) { return ReadSupportFile(path, limit); }

// Truncates in place, so the old content is gone once the open succeeds; replaceFile is the
// variant that keeps it on failure.
Status writeWhole(const std::string& path, const std::string& text, mode_t mode, bool sync) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return PosixError("open " + path, errno);
  // An existing file keeps its old mode through O_CREAT; set the intended one.
  if (fchmod(fd, mode) != 0) {
    // Saved first, because close may overwrite errno.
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
      // A write that returns 0 sets no errno; it is reported as EIO rather than retried forever.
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
  return ReplaceFile(path, text, mode);
}

}  // namespace nuvra
