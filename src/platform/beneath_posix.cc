#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/beneath.h"

namespace nuvra {

// The kernel's one-call resolution, where there is one; -1 with ENOSYS otherwise. Defined
// per platform.
int OpenDirBeneathFast(int root_fd, const std::string& rel, int flags);

namespace {

#ifdef O_PATH
constexpr int kSearchOnly = O_PATH;
#else
constexpr int kSearchOnly = O_RDONLY;
#endif

int OpenOne(int dirfd, const char* name, int mode) {
  int fd;
  do {
    fd = openat(dirfd, name, mode | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// rel below root_fd opened with mode for its last element; the elements before it only
// need to be searched.
int Walk(int root_fd, const std::string& rel, int mode) {
  int cur = -1;
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    std::string elem = rel.substr(i, j - i);
    int next = OpenOne(cur < 0 ? root_fd : cur, elem.c_str(), j == rel.size() ? mode : kSearchOnly);
    int err = errno;
    if (cur >= 0) close(cur);
    if (next < 0) {
      errno = err;
      return -1;
    }
    cur = next;
    i = j + 1;
  }
  return cur;
}

int Open(int root_fd, const std::string& rel, int mode) {
  int fd = OpenDirBeneathFast(root_fd, rel, mode);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EAGAIN)) return fd;
  return Walk(root_fd, rel, mode);
}

bool ValidRelative(const std::string& rel) {
  if (rel.empty()) return true;
  if (rel.front() == '/' || rel.back() == '/') return false;
  size_t i = 0;
  while (i <= rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    std::string_view elem(rel.data() + i, j - i);
    if (elem.empty() || elem == "." || elem == "..") return false;
    i = j + 1;
  }
  return true;
}

}  // namespace

int OpenDirBeneath(int root_fd, const std::string& rel) {
  if (!ValidRelative(rel)) {
    errno = EINVAL;
    return -1;
  }
  if (rel.empty()) return openat(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = Open(root_fd, rel, O_RDONLY);
  // A folder that may be searched but not read still serves the *at calls.
  if (fd < 0 && errno == EACCES && kSearchOnly != O_RDONLY) fd = Open(root_fd, rel, kSearchOnly);
  return fd;
}

}  // namespace nuvra
